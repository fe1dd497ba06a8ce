#pragma once

// The instrument's parameters, each declared once: its id (saved in states and presets, never renamed),
// the name the host shows, its range, default and value text, and the engine snapshot field it fills.
// The layout (Parameters.cpp), the per-block snapshot (ProcessorAudio.cpp) and the raw-value pointers
// are all driven by kParameters.

#include "EngineParams.h"

#include <array>
#include <cmath>

namespace ostria
{

// The processor's parameter index order (the order hosts see).
enum ParamIndex
{
    pBowWeight,
    pContact,
    pGlide,
    pReverb,
    pVibrato,
    pVibRate,
    pVibDelay,
    pResonance,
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
    pBody,
    pStrings,
    kNumParams
};

// How a float parameter's value reads as text (Parameters.cpp gives each its function).
enum class ValueText
{
    plain2,     // "0.25"
    hertz2,     // "5.80 Hz"
    seconds2,   // "0.35 s"
    hertz1,     // "440.0 Hz"
    decibels1,  // "-3.0 dB"
    percent,    // "35 %"
    multiplier, // "1.00x"
    semitones,  // "2 st"
    count,      // "1"
    contact,    // "Tasto 22 %", "Normal", "Ponticello 22 %"
    glide,      // "Off", "60 ms"
    choice      // the item's name
};

struct ChoiceItems
{
    const char* const* names = nullptr;
    int count = 0;
};

template <int N> constexpr ChoiceItems items(const char* const (&names)[N])
{
    return {names, N};
}

struct ParameterDef
{
    ParamIndex index;
    const char* id;
    const char* name;
    float minimum, maximum, interval, skew, defaultValue; // floats only; a choice starts at item 0
    ValueText text;
    ChoiceItems choices;
    // Writes the parameter's raw value into the engine snapshot; null for parameters the engine does not
    // take from the snapshot (MIDI mode, the wheels, players, spread).
    void (*toSnapshot)(EngineParams&, float);

    bool isChoice() const { return text == ValueText::choice; }
};

namespace parameter_items
{
inline constexpr const char* kMidiMode[] = {"MPE", "Standard"};
inline constexpr const char* kBowControl[] = {"MPE Pressure",      "Velocity",          "Mod Wheel",
                                              "Breath (CC2)",      "Expression (CC11)", "Aftertouch",
                                              "Mod Wheel Pressure"};
inline constexpr const char* kString[] = {"Auto", "Sul G", "Sul D", "Sul A", "Sul E"};
inline constexpr const char* kArticulation[] = {"Arco", "Pizzicato", "Harmonics"};
inline constexpr const char* kBalance[] = {"Off", "On"};
inline constexpr const char* kBody[] = {"Smooth", "Wood", "Wood + Bow Drift"};
inline constexpr const char* kStrings[] = {"Bright", "Mellow", "Steel"};
} // namespace parameter_items

namespace snapshot
{
// A choice's value rounded to its item index.
inline int rounded(float v)
{
    return int(std::lround(v));
}
} // namespace snapshot

// Skews that put a chosen value at the middle of the travel: 60 ms of glide, 1.0x of attack and release.
inline constexpr float kGlideSkew = 0.30102998f;
inline constexpr float kTimeSkew = 0.4306765f;

// clang-format off
inline constexpr ParameterDef kParameters[kNumParams] = {
    {pBowWeight, "tone", "Bow Weight", -1, 1, 0.01f, 1, 0, ValueText::plain2, {},
     [](EngineParams& p, float v) { p.tone = v; }},
    // 0 over the fingerboard, 1 at the bridge; the middle fifth is the normal place.
    {pContact, "contact", "Contact", 0, 1, 0.01f, 1, 0.5f, ValueText::contact, {},
     [](EngineParams& p, float v) { p.contact = v; }},
    {pGlide, "glide", "Glide", 0, 600, 1, kGlideSkew, 60, ValueText::glide, {},
     [](EngineParams& p, float v) { p.glideMs = v; }},
    {pReverb, "reverb", "Reverb", 0, 1, 0.01f, 1, 0.2f, ValueText::percent, {},
     [](EngineParams& p, float v) { p.reverbMix = v; }},
    {pVibrato, "vibrato", "Vibrato", 0, 1, 0.01f, 1, 0.35f, ValueText::percent, {},
     [](EngineParams& p, float v) { p.vibratoDepth = v; }},
    {pVibRate, "vib_rate", "Vibrato Rate", 3, 8, 0.01f, 1, 5.8f, ValueText::hertz2, {},
     [](EngineParams& p, float v) { p.vibratoRateHz = v; }},
    {pVibDelay, "vib_delay", "Vibrato Delay", 0, 2, 0.01f, 1, 0.35f, ValueText::seconds2, {},
     [](EngineParams& p, float v) { p.vibratoDelaySec = v; }},
    {pResonance, "sympathy", "Resonance", 0, 1, 0.01f, 1, 1, ValueText::percent, {},
     [](EngineParams& p, float v) { p.sympathy = v; }},
    {pAttack, "attack", "Attack", 0.25f, 4, 0.01f, kTimeSkew, 1, ValueText::multiplier, {},
     [](EngineParams& p, float v) { p.attack = v; }},
    {pRelease, "release", "Release", 0.25f, 4, 0.01f, kTimeSkew, 1, ValueText::multiplier, {},
     [](EngineParams& p, float v) { p.release = v; }},
    {pVelCurve, "vel_curve", "Velocity Curve", -1, 1, 0.01f, 1, 0, ValueText::plain2, {},
     [](EngineParams& p, float v) { p.velocityCurve = v; }},
    {pBendRange, "bend_range", "Bend Range", 0, 12, 1, 1, 2, ValueText::semitones, {},
     [](EngineParams& p, float v) { p.bendRange = v; }},
    {pMpeBendRange, "mpe_bend_range", "MPE Bend", 1, 96, 1, 1, 48, ValueText::semitones, {},
     [](EngineParams& p, float v) { p.mpeBendRange = v; }},
    {pA4, "a4", "A4 Tuning", 415, 466, 0.1f, 1, 440, ValueText::hertz1, {},
     [](EngineParams& p, float v) { p.a4Hz = v; }},
    {pVolume, "volume", "Volume", -24, 12, 0.1f, 1, 0, ValueText::decibels1, {},
     [](EngineParams& p, float v) { p.volumeDb = v; }},
    {pRoom, "room", "Room Size", 0, 1, 0.01f, 1, 0.5f, ValueText::percent, {},
     [](EngineParams& p, float v) { p.roomSize = v; }},
    {pEqLow, "eq_low", "Bass EQ", -12, 12, 0.1f, 1, 0, ValueText::decibels1, {},
     [](EngineParams& p, float v) { p.bassDb = v; }},
    {pEqHigh, "eq_high", "Treble EQ", -12, 12, 0.1f, 1, 0, ValueText::decibels1, {},
     [](EngineParams& p, float v) { p.trebleDb = v; }},
    // The engine takes the MIDI mode by its own call, once per block.
    {pMidiMode, "midi_mode", "MIDI Mode", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kMidiMode),
     nullptr},
    {pBowControl, "bow_control", "Bow Control", 0, 0, 0, 1, 0, ValueText::choice,
     items(parameter_items::kBowControl), [](EngineParams& p, float v) { p.bowControl = snapshot::rounded(v); }},
    {pString, "string", "String", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kString),
     [](EngineParams& p, float v) { p.stringChoice = snapshot::rounded(v); }},
    {pArticulation, "articulation", "Articulation", 0, 0, 0, 1, 0, ValueText::choice,
     items(parameter_items::kArticulation), [](EngineParams& p, float v) { p.articulation = snapshot::rounded(v); }},
    {pBalance, "balance", "String Balance", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kBalance),
     [](EngineParams& p, float v) { p.balanceOn = v > 0.5f; }},
    {pBowing, "bowing", "Bowing", 0, 1, 0.01f, 1, 0, ValueText::percent, {},
     [](EngineParams& p, float v) { p.bowingInverse = 1.0f - v; }},
    {pGrit, "grit", "Bow Grit", 0, 1, 0.01f, 1, 0.5f, ValueText::percent, {},
     [](EngineParams& p, float g)
     {
         p.gritFriction = grit::friction(g);
         p.gritLevel = grit::level(g);
         p.gritBite = grit::bite(g);
     }},
    // "Players" and "Spread" have no effect on the sound.
    {pPlayers, "players", "Players", 1, 8, 1, 1, 1, ValueText::count, {}, nullptr},
    {pSpread, "spread", "Spread", 0, 1, 0.01f, 1, 0.5f, ValueText::percent, {}, nullptr},
    // The wheels are continuous (interval 0) and reach the engine only when they move.
    {pModWheel, "mod_wheel", "Mod Wheel", 0, 1, 0, 1, 0, ValueText::percent, {}, nullptr},
    {pPitchBend, "pitch_bend", "Pitch Bend", -1, 1, 0, 1, 0, ValueText::percent, {}, nullptr},
    {pBody, "wood_tone", "Body", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kBody),
     [](EngineParams& p, float v) { p.bodyVoicing = snapshot::rounded(v); }},
    {pStrings, "tone_test", "Strings", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kStrings),
     [](EngineParams& p, float v) { p.stringsVoicing = snapshot::rounded(v); }},
};
// clang-format on

constexpr bool parametersInIndexOrder()
{
    for (int i = 0; i < kNumParams; ++i)
        if (kParameters[i].index != i) return false;
    return true;
}
static_assert(parametersInIndexOrder(), "kParameters must list the parameters in ParamIndex order");

// The ids in index order.
inline constexpr std::array<const char*, kNumParams> kParamIds = []
{
    std::array<const char*, kNumParams> ids{};
    for (int i = 0; i < kNumParams; ++i)
        ids[size_t(i)] = kParameters[i].id;
    return ids;
}();

} // namespace ostria
