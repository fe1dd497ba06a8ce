#pragma once

#include "Bow.h"
#include "DspUtil.h"
#include "EngineParams.h"
#include "NoteTracker.h"
#include "StringWaveguide.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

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
    bool lifting = false;    // the note has left the string: the finger rests on it lightly until it is quiet
    bool open = true;        // no finger down on the last sample
    bool belowOpen = false;  // the pitch asked for lies below the open string: it sounds the open pitch
    float scoopCents = 0.0f;
    float correctionCents = 0.0f, openCents = 0.0f;

    // Last pitch inputs, so that an unchanged pitch costs no exponential.
    float lastPitchArg = 1e30f, lastOpenShift = 0.0f, lastOpenCents = 1e30f;
    bool lastHeld = false;
    // No note, no finger, no glide or scoop, and the pitch computed for that: the next step changes
    // nothing while the open string's offset stays. Whatever moves the finger clears it.
    bool atRest = false;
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
    // The player's note moved to another string: the finger leaves string k. It stays on as a light
    // touch, which damps the stopped note within some tens of milliseconds, and comes off once the string
    // is quiet (lifting it at once would leave the stopped note ringing at the open string's pitch, and
    // changing a sounding string's length clicks).
    void liftFinger(int k) noexcept;

    // White noise for the vibrato depth lane, from the vibrato's own generator.
    float vibratoWhite() noexcept { return vibratoRng.white(); }
    // One sample of vibrato and intonation drift; the lanes are unit-RMS slow noise.
    void stepVibrato(const EngineParams& p, const Controllers& cc, float rateWobble, float depthWobble,
                     float pitchSlow, float pitchFast) noexcept;
    // With no vibrato armed and its envelope at zero, a sample of stepVibrato() only advances the clock
    // and the phase: RestingVibrato does that much, finishVibratoAtRest() then gives the outputs
    // stepVibrato() would have left after the last such sample.
    bool vibratoAtRest() const noexcept
    {
        return !vibratoArmed && vibratoEnv1 == 0.0f && vibratoEnv2 == 0.0f;
    }
    // The phase's speed factor for its growth, constant while the vibrato rests.
    float vibratoGrowthFactor() const noexcept
    {
        const float grown = std::min(vibratoEnv2 / std::max(vibratoAmount, 0.05f), 1.0f);
        return 1.0f - 0.1f * (1.0f - grown);
    }
    // The resting vibrato's clock, phase and generator as values of their own, which a loop keeps in
    // registers; store() puts them back.
    struct RestingVibrato
    {
        float time, phase, growth;
        Xorshift32 rng;

        explicit RestingVibrato(const LeftHand& h) noexcept
            : time(h.vibratoTime), phase(h.vibratoPhase), growth(h.vibratoGrowthFactor()), rng(h.vibratoRng)
        {
        }
        float white() noexcept { return rng.white(); }
        void advance(const LeftHand& h, const EngineParams& p, float rateWobble) noexcept
        {
            time += h.dt;
            advancePhase(phase, growth, rateWobble, p.vibratoRateHz, h.vibratoRateJitter, h.dt);
        }
        void store(LeftHand& h) const noexcept
        {
            h.vibratoTime = time;
            h.vibratoPhase = phase;
            h.vibratoRng = rng;
        }
    };
    void finishVibratoAtRest(const EngineParams& p, const Controllers& cc, float depthWobble, float pitchSlow,
                             float pitchFast) noexcept;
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

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        for (const FingerState& c : fingers)
            for (const float* v : {&c.f, &c.guideHz, &c.coupling, &c.couplingTarget, &c.glideRate,
                                   &c.scoopCents, &c.correctionCents, &c.openCents})
                f("left hand", v, 1);
        for (const float* v :
             {&vibratoTime, &vibratoOnset, &vibratoRampStart, &vibratoAmount, &vibratoRateJitter,
              &vibratoEnv1, &vibratoEnv2, &vibratoPhase, &vibratoOut, &driftCents})
            f("vibrato", v, 1);
    }

  private:
    void glide(FingerState& c) noexcept;
    static void advancePhase(float& phase, float growth, float rateWobble, float rateHz, float jitter,
                             float dt) noexcept;
    void vibratoOutput(const EngineParams& p, const Controllers& cc, float depthWobble, float pitchSlow,
                       float pitchFast) noexcept;

    double rate = 96000.0;
    float dt = 1.0f / 96000.0f;
    float vibratoReleaseCoef = 0.0f, scoopDecay = 0.0f;
    float liftFall = 0.0f; // per sample, the lifting finger's pressure toward a light touch
    FingerState fingers[strings::kCount];
    Xorshift32 vibratoRng;

    bool vibratoArmed = false;
    float vibratoTime = 0.0f, vibratoOnset = 0.0f, vibratoRampStart = 0.0f, vibratoAmount = 1.0f;
    float vibratoRateJitter = 1.0f, vibratoEnv1 = 0.0f, vibratoEnv2 = 0.0f, vibratoAttackCoef = 0.0f;
    float vibratoPhase = 0.0f;
    double lastVibratoEnd = -1.0;
    float vibratoOut = 0.0f, driftCents = 0.0f; // this sample's vibrato and drift, cents
};

// Per sample, so defined here where the player's step can inline them.

namespace lefthand
{
constexpr float kLn2 = 0.69314718f;
// A finger coming off a string touches about as lightly as a harmonic's: its junction then passes and
// reflects half the wave, losing half the energy at each pass, the most any coupling takes.
constexpr float kLiftTouch = 1.0f;
} // namespace lefthand

inline void LeftHand::glide(FingerState& c) noexcept
{
    if (c.glideRate <= 0.0f) return;
    const float r = std::min(c.glideRate * 3.0f * dt, 1.0f);
    c.logFreq += (c.logFreqTarget - c.logFreq) * r;
    if (c.couplingTarget > 0.0f) c.coupling += (c.couplingTarget - c.coupling) * r;
    if (std::fabs(c.logFreqTarget - c.logFreq) < 1e-4)
    {
        c.glideRate = 0.0f;
        c.logFreq = c.logFreqTarget;
        c.coupling = c.couplingTarget;
    }
}

[[gnu::always_inline]] inline StringPitch LeftHand::stepString(int k, const HeldNote* note, float engagement,
                                                               float level, float pitchBend,
                                                               const EngineParams& p) noexcept
{
    FingerState& c = fingers[k];
    // A free open string at rest whose pitch is computed: every step below would leave it as it is.
    if (note == nullptr && c.atRest && c.lastOpenCents == c.openCents) return {c.f, c.coupling};
    glide(c);
    if (c.lifting && c.coupling > lefthand::kLiftTouch)
        c.coupling = std::max(c.coupling * liftFall, lefthand::kLiftTouch);

    const bool open = c.couplingTarget <= 0.0f;
    float bend = 0.0f, cents;
    if (note != nullptr)
    {
        bend = (note->isMpe ? note->bend * p.mpeBendRange : 0.0f) + pitchBend * p.bendRange;
        if (c.harmonicNumber >= 1)
            cents = 0.0f;
        else if (open)
            cents = c.openCents;
        else
            cents = (vibratoOut * (note->ownPitch ? 0.0f : 1.0f) + driftCents) * engagement +
                    c.correctionCents + c.scoopCents;
    }
    else
    {
        cents = open ? c.openCents : 0.0f;
        if (!open && engagement < 0.01f && level < 1e-4f && !c.holdFinger)
        {
            // The string has fallen quiet: the finger lifts.
            c.coupling = c.couplingTarget = 0.0f;
            c.glideRate = 0.0f;
            c.lifting = false;
            c.harmonicNumber = 0;
            c.logFreq = c.logFreqTarget = std::log(c.openFreq);
        }
        if (c.holdFinger && level < 1e-5f) c.holdFinger = false;
    }
    c.scoopCents *= scoopDecay;
    if (std::fabs(c.scoopCents) < 0.05f) c.scoopCents = 0.0f;

    const float openShift = open ? c.openCents : 0.0f;
    const float pitchArg = float(c.logFreq + double(bend * (lefthand::kLn2 / 12.0f) +
                                                    (cents - openShift) * (lefthand::kLn2 / 1200.0f)));
    const bool held = note != nullptr;
    if (pitchArg != c.lastPitchArg || openShift != c.lastOpenShift || c.openCents != c.lastOpenCents ||
        held != c.lastHeld)
    {
        c.lastHeld = held;
        c.lastPitchArg = pitchArg;
        c.lastOpenShift = openShift;
        c.lastOpenCents = c.openCents;
        c.guideHz = std::exp(pitchArg);
        c.f = openShift != 0.0f ? c.guideHz * std::exp2(openShift / 1200.0f) : c.guideHz;
        // Below its open pitch the string can only sound its open pitch (the whole string vibrates, the
        // finger has nothing to stop): the guide, the watchdog and the grit follow what it plays.
        c.belowOpen = false;
        if (held && c.f < 1.03f * float(c.openFreq))
        {
            const float openNow = float(c.openFreq) * std::exp2(c.openCents / 1200.0f);
            if (c.f < 0.9999f * openNow) // clearly below: the open string itself is left bit for bit
            {
                c.belowOpen = true;
                c.f = openNow;
                c.guideHz = float(c.openFreq);
            }
        }
    }
    c.open = open;
    c.atRest = note == nullptr && open && c.glideRate <= 0.0f && !c.holdFinger && c.scoopCents == 0.0f;

    StringPitch out;
    out.f = c.f;
    // A bent open string is stopped.
    out.coupling = (bend > 0.01f && c.coupling <= 0.0f) ? 100.0f : c.coupling;
    return out;
}

inline float* LeftHand::correctionTarget(int k) noexcept
{
    FingerState& c = fingers[k];
    if (c.glideRate > 0.0f || c.harmonicNumber >= 1) return nullptr;
    // A note bent below the open pitch sounds the open string, so it tunes the open string.
    return c.open || c.belowOpen ? &c.openCents : &c.correctionCents;
}

[[gnu::always_inline]] inline void LeftHand::advancePhase(float& phase, float growth, float rateWobble,
                                                          float rateHz, float jitter, float dt) noexcept
{
    phase += growth * (1.0f + 0.1f * rateWobble) * rateHz * jitter * dt;
    phase = wrapPhase(phase);
}

[[gnu::always_inline]] inline void LeftHand::vibratoOutput(const EngineParams& p, const Controllers& cc,
                                                           float depthWobble, float pitchSlow,
                                                           float pitchFast) noexcept
{
    // The mod wheel adds vibrato unless it drives the bow.
    const BowControl mode = p.bowMode();
    const bool wheelDrivesBow = mode == BowControl::modWheel || mode == BowControl::modWheelPressure;
    const float depth = std::min(std::max(1.0f + 0.12f * depthWobble, 0.0f) * vibratoEnv2 * p.vibratoDepth +
                                     (wheelDrivesBow ? 0.0f : cc.modWheel),
                                 1.0f);
    const float u = vibratoPhase < 0.5f ? vibratoPhase : vibratoPhase - 1.0f;
    float y = 8.0f * u - 16.0f * u * std::fabs(u);
    y = y + 0.225f * (y * std::fabs(y) - y);
    vibratoOut = 38.0f * y * depth;
    driftCents = 1.5f * (pitchSlow + pitchFast);
}

inline void LeftHand::finishVibratoAtRest(const EngineParams& p, const Controllers& cc, float depthWobble,
                                          float pitchSlow, float pitchFast) noexcept
{
    vibratoOutput(p, cc, depthWobble, pitchSlow, pitchFast);
}

inline void LeftHand::stepVibrato(const EngineParams& p, const Controllers& cc, float rateWobble,
                                  float depthWobble, float pitchSlow, float pitchFast) noexcept
{
    vibratoTime += dt;
    float vibTarget = 0.0f;
    if (vibratoArmed && vibratoTime >= vibratoOnset)
    {
        const float x = std::clamp(vibratoTime - vibratoRampStart, 0.0f, 1.0f);
        vibTarget = (1.0f + 0.2f * x * x * (3.0f - 2.0f * x)) * vibratoAmount;
    }
    const float vk = vibratoArmed ? vibratoAttackCoef : vibratoReleaseCoef;
    vibratoEnv1 = flushTiny(vibratoEnv1 + (vibTarget - vibratoEnv1) * vk);
    vibratoEnv2 = flushTiny(vibratoEnv2 + (vibratoEnv1 - vibratoEnv2) * vk);
    if (!vibratoArmed && vibratoEnv1 < 0.03f && vibratoEnv2 < 0.03f) vibratoEnv1 = vibratoEnv2 = 0.0f;
    // It starts 10 % slow and reaches full speed as it grows.
    advancePhase(vibratoPhase, vibratoGrowthFactor(), rateWobble, p.vibratoRateHz, vibratoRateJitter, dt);
    vibratoOutput(p, cc, depthWobble, pitchSlow, pitchFast);
}

} // namespace ostria
