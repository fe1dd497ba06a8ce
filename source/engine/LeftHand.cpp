// The left hand: pitch, glide, finger, intonation and vibrato.
#include "LeftHand.h"

#include "Bow.h"
#include "NoteTracker.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// Turns pitch offsets into natural-log steps: kLn2 / 12 per semitone and kLn2 / 1200 per cent,
// added to logFreq in stepString.
constexpr float kLn2 = 0.69314718f;
// reset() restores this seed, so the vibrato draws and the scoops, which share the generator,
// repeat the same sequence after every reset.
constexpr uint32_t kVibratoSeed = 0x6C8E9CF5u;
} // namespace

void LeftHand::prepare(double engineRate) noexcept
{
    rate = engineRate;
    dt = float(1.0 / engineRate);
    vibratoReleaseCoef = timeCoef(0.15, rate);
    scoopDecay = timePole(0.04, rate);
    reset();
}

void LeftHand::reset() noexcept
{
    // Each string keeps its tuning (openFreq, openCents) across a reset; every other field returns
    // to its default, and the pitch returns to the open frequency.
    for (FingerState& c : fingers)
    {
        const double open = c.openFreq;
        const float openCents = c.openCents;
        c = FingerState();
        c.openFreq = open;
        c.openCents = openCents;
        c.f = float(open);
        c.logFreq = c.logFreqTarget = std::log(open);
    }
    vibratoRng.state = kVibratoSeed;
    vibratoArmed = false;
    vibratoTime = vibratoOnset = vibratoRampStart = 0.0f;
    vibratoAmount = vibratoRateJitter = 1.0f;
    vibratoEnv1 = vibratoEnv2 = vibratoAttackCoef = vibratoPhase = 0.0f;
    lastVibratoEnd = -1.0;
    vibratoOut = driftCents = 0.0f;
}

void LeftHand::tune(double a4Hz) noexcept
{
    for (int k = 0; k < strings::kCount; ++k)
    {
        const double f = a4Hz * strings::openRatio[k];
        FingerState& c = fingers[k];
        c.openFreq = f;
        c.f = float(f);
        c.logFreq = c.logFreqTarget = std::log(f);
        c.coupling = c.couplingTarget = 0.0f;
        c.glideRate = 0.0f;
        c.harmonicNumber = 0;
        c.openCents = strings::initialOpenCents[k];
        c.correctionCents = 0.0f;
        c.scoopCents = 0.0f;
        // Forces stepString to recompute f and guideHz on the next sample, since no real pitch
        // argument equals 1e30.
        c.lastPitchArg = 1e30f;
    }
}

void LeftHand::assignPitch(const HeldNote& slot, bool legato, float stringLevel,
                           const EngineParams& p) noexcept
{
    FingerState& c = fingers[slot.string];
    const int h = slot.harmonic;
    bool open = false;
    double f;
    // A harmonic is an exact multiple of the untuned open frequency. The open note uses the open
    // frequency itself, not equal temperament. Any other note is equal-tempered from a4Hz: note 76
    // at 440 Hz gives 440 · 2^(7/12) ≈ 659.3 Hz.
    if (h >= 1)
        f = h * c.openFreq;
    else if (slot.note == strings::openNote[slot.string])
    {
        f = c.openFreq;
        open = true;
    }
    else
        f = double(p.a4Hz) * std::exp2((slot.note - 69) / 12.0);
    // Coupling: 0 open, a light touch for a harmonic, a firm finger for a stopped note.
    const float target = open ? 0.0f : h >= 1 ? 1.2f : 100.0f;

    // A detached note, or a string at or below 0.001 level with nothing audible to glide from,
    // jumps straight to the new pitch and coupling.
    if (!legato || stringLevel <= 0.001f)
    {
        c.glideRate = 0.0f;
        c.logFreq = c.logFreqTarget = std::log(f);
        c.coupling = c.couplingTarget = target;
    }
    else
    {
        // glide() triples this rate: 116 ms gives 1000 / 116 ≈ 8.6 per second, about 25.9 per
        // second of log distance, a time constant near 39 ms. An open or lightly touched finger
        // (coupling ≤ 0.5), or glideMs ≤ 0, uses the fixed 1000 / 6 rate.
        c.glideRate = (p.glideMs <= 0.0f || c.coupling <= 0.5f) ? 1000.0f / 6.0f : 1000.0f / p.glideMs;
        c.logFreqTarget = std::log(f);
        c.couplingTarget = target;
    }
    c.harmonicNumber = h;
    c.holdFinger = false;
    if (!legato) c.correctionCents = 0.0f;

    // Scoop: now and then a stopped note starts a few cents off and settles within 40 ms.
    const float u1 = vibratoRng.uniform();
    const float u2 = vibratoRng.uniform();
    c.scoopCents = 0.0f;
    // Both draws are taken on every call so the generator always advances by two. A scoop happens
    // when u1 < 0.3 (30 %); it is flat for u1 < 0.225 (three scoops in four) and 2 to 5 cents
    // deep. The glideRate test admits no glide or a glide at the fixed 1000 / 6 rate.
    if (!open && h == 0 && !slot.isMpe && (c.glideRate <= 0.0f || c.glideRate >= 165.0f) && u1 < 0.3f)
        c.scoopCents = (0.4f + 0.6f * u2) * 5.0f * (u1 < 0.225f ? -1.0f : 1.0f);
}

void LeftHand::startVibrato(bool legato, double now, const EngineParams& p) noexcept
{
    const float u1 = vibratoRng.uniform();
    const float u2 = vibratoRng.uniform();
    const float u3 = vibratoRng.uniform();
    // The delay is jittered by up to ±25 %: 0.35 s becomes 0.2625 to 0.4375 s.
    const float d = std::max(p.vibratoDelaySec, 0.0f) * (1.0f + 0.25f * (2.0f * u3 - 1.0f));
    const bool continuing = vibratoEnv2 > 0.05f && (legato || vibratoArmed || now - lastVibratoEnd < 0.3);
    // With d = 0.35 s, d / 3.4 ≈ 0.103 s, so a continuing vibrato is raised to the 0.12 s floor.
    const float tau = std::max(d / 3.4f, continuing ? 0.12f : 0.02f);
    vibratoAttackCoef = timeCoef(double(tau), rate);
    if (continuing)
    {
        // A continuing vibrato keeps 35 % of its level and grows again at once; a fresh one starts
        // from zero after half the delay.
        vibratoEnv1 *= 0.35f;
        vibratoEnv2 *= 0.35f;
        vibratoOnset = 0.0f;
    }
    else
    {
        vibratoEnv1 = vibratoEnv2 = 0.0f;
        vibratoOnset = 0.5f * d;
    }
    // For a fresh note with d = 0.35 s: onset 0.175 s, tau ≈ 0.103 s, so the extra swell starts
    // near 0.525 s.
    vibratoRampStart = vibratoOnset + 3.4f * tau;
    vibratoAmount = 1.0f + 0.3f * (2.0f * u1 - 1.0f);
    vibratoRateJitter = 1.0f + 0.05f * (2.0f * u2 - 1.0f);
    vibratoArmed = true;
    vibratoTime = 0.0f;
}

void LeftHand::endNote(int string, double now) noexcept
{
    vibratoArmed = false;
    lastVibratoEnd = now;
    fingers[string].holdFinger = true;
}

void LeftHand::stepVibrato(const EngineParams& p, const Controllers& cc, float rateWobble, float depthWobble,
                           float pitchSlow, float pitchFast) noexcept
{
    vibratoTime += dt;
    float vibTarget = 0.0f;
    if (vibratoArmed && vibratoTime >= vibratoOnset)
    {
        const float x = std::clamp(vibratoTime - vibratoRampStart, 0.0f, 1.0f);
        // A smoothstep over the second after vibratoRampStart raises the target from vibratoAmount
        // to 1.2 times it.
        vibTarget = (1.0f + 0.2f * x * x * (3.0f - 2.0f * x)) * vibratoAmount;
    }
    const float vk = vibratoArmed ? vibratoAttackCoef : vibratoReleaseCoef;
    vibratoEnv1 = flushTiny(vibratoEnv1 + (vibTarget - vibratoEnv1) * vk);
    vibratoEnv2 = flushTiny(vibratoEnv2 + (vibratoEnv1 - vibratoEnv2) * vk);
    // The two cascaded one-poles never reach zero on their own; once released and below 0.03 they
    // are snapped to zero.
    if (!vibratoArmed && vibratoEnv1 < 0.03f && vibratoEnv2 < 0.03f) vibratoEnv1 = vibratoEnv2 = 0.0f;
    // It starts 10 % slow and reaches full speed as it grows.
    const float grown = std::min(vibratoEnv2 / std::max(vibratoAmount, 0.05f), 1.0f);
    // At vibratoEnv2 = 0 the rate is 90 % of vibratoRateHz, reaching 100 % as the envelope reaches
    // vibratoAmount.
    vibratoPhase += (1.0f - 0.1f * (1.0f - grown)) * (1.0f + 0.1f * rateWobble) * p.vibratoRateHz *
                    vibratoRateJitter * dt;
    vibratoPhase = wrapPhase(vibratoPhase);
    // The mod wheel adds vibrato unless it drives the bow.
    const BowControl mode = p.bowMode();
    const bool wheelDrivesBow = mode == BowControl::modWheel || mode == BowControl::modWheelPressure;
    const float depth = std::min(std::max(1.0f + 0.12f * depthWobble, 0.0f) * vibratoEnv2 * p.vibratoDepth +
                                     (wheelDrivesBow ? 0.0f : cc.modWheel),
                                 1.0f);
    // u runs over [-0.5, 0.5); 8u − 16u|u| is a parabolic sine with peaks ±1 at u = ±0.25 and
    // zeros at 0 and ±0.5.
    const float u = vibratoPhase < 0.5f ? vibratoPhase : vibratoPhase - 1.0f;
    float y = 8.0f * u - 16.0f * u * std::fabs(u);
    // Keeps 0 and ±1 but lowers the middle values: y = 0.5 becomes 0.44375. At full depth the peak
    // is 38 cents.
    y = y + 0.225f * (y * std::fabs(y) - y);
    vibratoOut = 38.0f * y * depth;
    driftCents = 1.5f * (pitchSlow + pitchFast);
}

void LeftHand::glide(FingerState& c) noexcept
{
    if (c.glideRate <= 0.0f) return;
    const float r = std::min(c.glideRate * 3.0f * dt, 1.0f);
    c.logFreq += (c.logFreqTarget - c.logFreq) * r;
    if (c.couplingTarget > 0.0f) c.coupling += (c.couplingTarget - c.coupling) * r;
    // 1e-4 in natural log is about 0.17 cents; within it the glide snaps to its targets and stops.
    if (std::fabs(c.logFreqTarget - c.logFreq) < 1e-4)
    {
        c.glideRate = 0.0f;
        c.logFreq = c.logFreqTarget;
        c.coupling = c.couplingTarget;
    }
}

StringPitch LeftHand::stepString(int k, const HeldNote* note, float engagement, float level, float pitchBend,
                                 const EngineParams& p) noexcept
{
    FingerState& c = fingers[k];
    glide(c);

    const bool open = c.couplingTarget <= 0.0f;
    float bend = 0.0f, cents;
    if (note != nullptr)
    {
        // Bend in semitones: the note's own MPE bend scaled by mpeBendRange, plus the channel
        // pitch bend scaled by bendRange.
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
        // A quiet, unbowed string with no held note and no held finger lifts its finger back to
        // the open pitch.
        if (!open && engagement < 0.01f && level < 1e-4f && !c.holdFinger)
        {
            // The string has fallen quiet: the finger lifts.
            c.coupling = c.couplingTarget = 0.0f;
            c.glideRate = 0.0f;
            c.harmonicNumber = 0;
            c.logFreq = c.logFreqTarget = std::log(c.openFreq);
        }
        // holdFinger clears only below 1e-5, under the 1e-4 lift threshold, so the finger lifts on
        // a later sample.
        if (c.holdFinger && level < 1e-5f) c.holdFinger = false;
    }
    c.scoopCents *= scoopDecay;
    if (std::fabs(c.scoopCents) < 0.05f) c.scoopCents = 0.0f;

    const float openShift = open ? c.openCents : 0.0f;
    // The open string's own offset is left out here and multiplied back in at the update below, so
    // guideHz stays without it.
    const float pitchArg =
        float(c.logFreq + double(bend * (kLn2 / 12.0f) + (cents - openShift) * (kLn2 / 1200.0f)));
    const bool held = note != nullptr;
    // Each exponential is only recomputed when one of its inputs changed since the last sample.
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
        // Only pitches under 1.03 times the open frequency are checked; those below 0.9999 of the
        // tuned open pitch play that open pitch exactly.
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

    StringPitch out;
    out.f = c.f;
    // A bent open string is stopped.
    out.coupling = (bend > 0.01f && c.coupling <= 0.0f) ? 100.0f : c.coupling;
    return out;
}

double LeftHand::openHz(int k) const noexcept
{
    return fingers[k].openFreq * std::exp2(double(fingers[k].openCents) / 1200.0);
}

float* LeftHand::correctionTarget(int k) noexcept
{
    FingerState& c = fingers[k];
    // Returns null while the string glides or plays a harmonic.
    if (c.glideRate > 0.0f || c.harmonicNumber >= 1) return nullptr;
    // A note bent below the open pitch sounds the open string, so it tunes the open string.
    return c.open || c.belowOpen ? &c.openCents : &c.correctionCents;
}

} // namespace ostria
