#pragma once

namespace ostria
{

// The parameter ids in the processor's parameter index order.
enum ParamIndex
{
    pTone,
    pContact,
    pGlide,
    pReverb,
    pVibrato,
    pVibRate,
    pVibDelay,
    pSympathy,
    pAttack,
    pRelease,
    pVelCurve,
    pBendRange,
    pMpeBendRange,
    pA4,
    pVolume,
    pRoom,
    pEqLow,
    pEqHigh,
    pMidiMode,
    pBowControl,
    pString,
    pArticulation,
    pBalance,
    pBowing,
    pGrit,
    pPlayers,
    pSpread,
    pModWheel,
    pPitchBend,
    pWoodTone,
    pToneTest,
    kNumParams
};

inline constexpr const char* kParamIds[kNumParams] = {
    "tone",         "contact",   "glide",    "reverb",    "vibrato",    "vib_rate",       "vib_delay",
    "sympathy",     "attack",    "release",  "vel_curve", "bend_range", "mpe_bend_range", "a4",
    "volume",       "room",      "eq_low",   "eq_high",   "midi_mode",  "bow_control",    "string",
    "articulation", "balance",   "bowing",   "grit",      "players",    "spread",         "mod_wheel",
    "pitch_bend",   "wood_tone", "tone_test"};

} // namespace ostria
