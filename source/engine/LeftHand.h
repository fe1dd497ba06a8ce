#pragma once

#include "DspUtil.h"
#include "EngineParams.h"
#include "StringWaveguide.h"

namespace ostria
{
struct HeldNote;
struct Controllers;

// The finger on one string: the pitch it stops, the glide toward a new one, and the corrections.
struct FingerState
{
    double openFreq = 440.0; // open-string frequency (pure fifths from A4), Hz
    float f = 440.0f;        // current sounding frequency, corrections included, Hz
    float guideHz = 440.0f;  // the same without the open string's own offset: the guide's clock
    // Natural log of Hz, in double: a slow glide moves it by less than a float's step near ln 500.
    double logFreq = 0.0, logFreqTarget = 0.0;
    float coupling = 0.0f, couplingTarget = 0.0f; // finger coupling (0 open, 1.2 harmonic touch, 100 stopped)
    float glideRate = 0.0f;                       // per second; 0 = no glide
    int harmonicNumber = 0;
    bool holdFinger = false; // the finger stays down while the string rings after its note ended
    bool open = true;        // no finger down on the last sample
    bool belowOpen = false;  // the pitch asked for lies below the open string: it sounds the open pitch
    float scoopCents = 0.0f;
    float correctionCents = 0.0f, openCents = 0.0f;

    // Last pitch inputs, so that an unchanged pitch costs no exponential.
    float lastPitchArg = 1e30f, lastOpenShift = 0.0f, lastOpenCents = 1e30f;
    bool lastHeld = false;
};

// What the left hand gives one string on one sample.
struct StringPitch
{
    float f = 440.0f;      // sounding frequency, Hz
    float coupling = 0.0f; // finger coupling for the string's design (a bent open string is stopped)
};

// The left hand: each string's pitch and finger (note pitch, glide, pitch bend, intonation drift and
// corrections, the scoop at a note's start) and the vibrato.
class LeftHand
{
  public:
    void prepare(double rate) noexcept;
    // Fingers lifted (open strings at their tuning), vibrato stopped.
    void reset() noexcept;
    // Open strings in pure fifths from "a4"; pitch, fingers and corrections start over.
    void tune(double a4Hz) noexcept;

    // Sets the pitch, glide and finger coupling of the note's string: a jump, or a glide when `legato`
    // and the string sounds. A detached note also clears the string's pitch correction.
    void assignPitch(const HeldNote& slot, bool legato, float stringLevel, const EngineParams& p) noexcept;
    // Arms the vibrato for a new note; `legato` (or a note soon after the last) continues the running one.
    void startVibrato(bool legato, double now, const EngineParams& p) noexcept;
    void stopVibrato() noexcept { vibratoArmed = false; }
    // The last note ended: the vibrato fades, and the finger stays on the string while it rings.
    void endNote(int string, double now) noexcept;

    // White noise for the vibrato depth lane, from the vibrato's own generator.
    float vibratoWhite() noexcept { return vibratoRng.white(); }
    // One sample of vibrato and intonation drift; the lanes are unit-RMS slow noise.
    void stepVibrato(const EngineParams& p, const Controllers& cc, float rateWobble, float depthWobble,
                     float pitchSlow, float pitchFast) noexcept;
    // One sample of string k's pitch. `note` is the most recent held note on the string (or null);
    // `engagement` how much the bow is on it; `level` its activity (a quiet string lifts its finger).
    StringPitch stepString(int k, const HeldNote* note, float engagement, float level, float pitchBend,
                           const EngineParams& p) noexcept;

    // The open string's sounding frequency with its tuning offset, Hz.
    double openHz(int k) const noexcept;
    // The correction the Helmholtz watchdog may tune on string k: the open string's offset, the stopped
    // note's correction, or none while it glides or plays a harmonic.
    float* correctionTarget(int k) noexcept;
    const FingerState& finger(int k) const noexcept { return fingers[k]; }
    float vibratoCents() const noexcept { return vibratoOut; }
    bool vibratoIsArmed() const noexcept { return vibratoArmed; }

  private:
    void glide(FingerState& c) noexcept;

    double rate = 96000.0;
    float dt = 1.0f / 96000.0f;
    float vibratoReleaseCoef = 0.0f, scoopDecay = 0.0f;
    FingerState fingers[strings::kCount];
    Xorshift32 vibratoRng;

    bool vibratoArmed = false;
    float vibratoTime = 0.0f, vibratoOnset = 0.0f, vibratoRampStart = 0.0f, vibratoAmount = 1.0f;
    float vibratoRateJitter = 1.0f, vibratoEnv1 = 0.0f, vibratoEnv2 = 0.0f, vibratoAttackCoef = 0.0f;
    float vibratoPhase = 0.0f;
    double lastVibratoEnd = -1.0;
    float vibratoOut = 0.0f, driftCents = 0.0f; // this sample's vibrato and drift, cents
};

} // namespace ostria
