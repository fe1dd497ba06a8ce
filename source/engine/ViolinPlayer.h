#pragma once

#include "DspUtil.h"
#include "NoiseLanes.h"
#include "StringControl.h"
#include "StringQuad.h"
#include "StringWaveguide.h"

#include <cstdint>

namespace ostria
{
struct EngineParams;
struct EngineDisplay;

// One held note.
struct HeldNote
{
    int note = 0;
    int channel = 0;
    int string = 0;
    int harmonic = 0;   // 0 = stopped or open, 2..6 = natural harmonic
    float level = 0.0f; // velocity after the velocity curve
    float pressure = 0.0f;
    bool hasPressure = false;
    float timbre = 0.5f; // CC 74
    bool hasTimbre = false;
    float bend = 0.0f; // -1..1, per-note (MPE)
    bool isMpe = false;
    bool ownPitch = false; // the note's own bend has moved: its vibrato stops
    bool sounding = false;
    double startTime = 0.0;
    float levelJitter = 0.0f, contactJitter = 0.0f; // -1..1
};

// The player inside the engine: the four bowed strings with their friction contacts, the bowing and
// left hand that drive them, and the mapping of MIDI to strings, bow and pitch. Runs at the engine rate.
struct ViolinPlayer
{
    static constexpr int kMaxNotes = 16;
    static constexpr double kChordWindow = 0.03; // s
    static constexpr double kChordDelay = 0.09;  // s

    // Sizes the delay lines for the engine rate and sets every rate-dependent coefficient. `params` is
    // the engine's own copy of the snapshot, read for the current settings; it outlives the player.
    void prepare(double engineRate, const EngineParams* params);
    // Strings silent, filter and delay states cleared, bow lifted (level 0, direction -1, no bowed
    // string), held notes forgotten, clock at 0. The key-switch articulation survives.
    void reset();
    // Open-string tuning and string filters from params->a4Hz.
    void tune();
    bool isTuned() const { return tuned; }

    // One MIDI channel message. `standardMode` treats every message as channel 1.
    void handleMidi(uint8_t status, uint8_t data1, uint8_t data2, bool standardMode, EngineDisplay* display);
    void setModWheel(float value);
    void setPitchBend(float value);

    // One engine sample: bridge signal for the body and the bow hiss that the body adds to its output.
    void step(float bodyFeed, float& bridge, float& hiss);

    // State other stages read.
    float stringLevel(int k) const;
    int bowedStringIndex() const { return bowedString; }
    float currentBowDirection() const { return bowDirection; }
    float currentBowTarget() const { return bowTarget; }
    float currentContact() const { return contactPos; }
    float currentPressure() const { return pressureSmoothed; }
    // True once after handleMidi started a new bow stroke (the attack softener then rises).
    bool takeNewStroke()
    {
        const bool s = newStroke;
        newStroke = false;
        return s;
    }

    // ---- Mapping (PerformanceMapping.cpp) ----
    void noteOn(int note, int velocity, int channel, EngineDisplay* display);
    void noteOff(int note, int velocity, int channel, EngineDisplay* display);
    void allNotesOff(EngineDisplay* display);
    int findNote(int note, int channel) const;
    void removeNote(int index);
    void assignPitch(int index, bool legatoMove);
    int chooseString(int note, int articulation, int channel, bool inChord, bool glideWanted, double now);
    void reassignChord();
    void startStroke(HeldNote& slot);
    void startVibrato(bool legatoMove);
    int soundingCount() const;

    // ---- Bow and left hand (ViolinPlayer.cpp) ----
    void refreshBowTarget();
    void resolveChord();
    float controlSample(); // the common part of one sample; returns the bow velocity
    inline float forceCurve(float forceLevel);
    // Per string, around the four strings' common step: its control and drive, then its bridge output
    // and the watch over its Helmholtz motion.
    void driveString(int k, float bowVelocity, int activeCount, float stringBeta);
    float finishString(int k, float x, float bodyFeed);
    inline void watchHelmholtz(int k, bool stuckNow, float period, float* correctionTarget);

    const EngineParams* params = nullptr;
    bool tuned = false;
    bool newStroke = false;
    double rate = 96000.0;
    float dt = 1.0f / 96000.0f;
    float guideFade = 1.0f / 14400.0f; // the guide's fall per sample: dt / 150 ms
    double time = 0.0;

    StringWaveguide strings[strings::kCount];
    StringControl control[strings::kCount];
    StringQuad quad; // the strings' coefficients in lanes
    QuadDrive drive;
    bool stringOpen[strings::kCount] = {true, true, true, true};

    HeldNote notes[kMaxNotes];
    int noteCount = 0;

    // Mapping state.
    int articulationOverride = -1;
    double chordStart = -1.0, lastNoteOnTime = -1.0, lastNoteDuration = 1.0;
    bool resortPending = false;
    double resortAt = 0.0;

    // Bow.
    float bowTarget = 0.0f;
    // refreshBowTarget's inputs change only through MIDI, the mod wheel and the bow control setting; its
    // result follows the clock only while a note's pressure takes over from its velocity.
    bool bowTargetDirty = true, bowTargetTimed = false;
    int bowTargetMode = -1;
    float bowStage = 0.0f, bowLevel = 0.0f;
    float bowDirection = -1.0f;
    float bowPosition = 0.0f; // along the hair, 0..1
    bool bowChangePending = false;
    float bowChangeRamp = 1.0f;
    float nextDirection = 1.0f;
    float bowChangeShape = 1.0f;
    float releaseBlend = 0.0f;
    float biteEnv = 0.0f;
    float strokeVelocity = 0.5f;
    double strokeStart = 0.0;
    bool legato = false, quickRestroke = false, bowResting = false;
    int bowedString = -1;
    int lastNote = -1;
    bool controllerDriven = false;
    bool sustainPedal = false;

    // Controllers.
    float modWheel = 0.0f, breath = 0.0f, expression = 1.0f, aftertouch = 0.0f, pitchBend = 0.0f;
    float pressureSmoothed = 0.0f;

    // Contact point on the string.
    float contactPos = 0.5f;
    float beta = 0.08f;
    float lastContactForBeta = -1.0f;

    // Vibrato.
    bool vibratoArmed = false;
    float vibratoTime = 0.0f, vibratoOnset = 0.0f, vibratoRampStart = 0.0f, vibratoAmount = 1.0f;
    float vibratoRateJitter = 1.0f, vibratoEnv1 = 0.0f, vibratoEnv2 = 0.0f, vibratoAttackCoef = 0.0f;
    float vibratoPhase = 0.0f;
    double lastVibratoEnd = -1.0;

    // Bridge mixing.
    float bridgeSmooth = 0.0f, biteRamp = 0.0f, biteBoost1 = 0.0f, biteBoost2 = 0.0f;
    float rosinIc1 = 0.0f, rosinIc2 = 0.0f, rosinLow = 0.0f;

    // Noise.
    Xorshift32 noiseRng, vibratoRng, rosinRng;
    // Lanes: velocity slow, velocity fast, force, pitch slow | pitch fast, vibrato rate, vibrato depth, bow
    // drift.
    NoiseQuad noiseLanesA, noiseLanesB;
    float slipNoiseBase = 0.0f;
    float hissHp = 0.0f, hissLastWhite = 0.0f, hissLow = 0.0f;

    // Per-sample results shared between the control and the strings.
    float bowForce0 = 0.0f; // F0, common to all strings
    float vibratoCents = 0.0f, driftCents = 0.0f;
    float slipNoiseCommon = 0.0f;              // gritLevel * gritFriction * 0.03 * slipNoiseBase
    float guideBase = 0.0f, guideShare = 0.0f; // blend c = guideShare * guideAmount + guideBase
    bool stringActive[strings::kCount] = {false, false, false, false};
    int stringNote[strings::kCount] = {-1, -1, -1, -1}; // the most recent held slot on each string, or -1

    // Rate-dependent coefficients.
    float contactCoef = 0.0f, engageCoef = 0.0f, releaseCoefFast = 0.0f, releaseCoefSlow = 0.0f;
    float vibratoReleaseCoef = 0.0f, pressureCoef = 0.0f, scoopDecay = 0.0f, pluckPole = 0.0f;
    float slipNoisePole = 0.0f, hissHpPole = 0.0f, hissLpPole = 0.0f, biteSmoothCoef = 0.0f;
    float biteRampCoef = 0.0f, biteDecay1 = 0.0f, biteDecay2 = 0.0f;
    float rosinA1 = 0.0f, rosinA2 = 0.0f, rosinA3 = 0.0f, rosinLowCoef = 0.0f;
    float lastBowTau = -1.0f, bowCoef = 0.0f;
    float lastBrightnessInput = 1e30f, brightness = 1.0f;
    float lastGritBite = 1e30f, biteAttackFactor = 1.0f;
    float lastForceLevel = -1.0f, forcePower = 1.0f;
};

} // namespace ostria
