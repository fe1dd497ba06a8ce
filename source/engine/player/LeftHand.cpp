// The left hand: pitch, glide, finger, intonation and vibrato.
#include "LeftHand.h"

#include "Bow.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
constexpr uint32_t kVibratoSeed = 0x6C8E9CF5u;
} // namespace

void LeftHand::prepare(double engineRate) noexcept
{
    rate = engineRate;
    dt = float(1.0 / engineRate);
    vibratoReleaseCoef = timeCoef(0.15, rate);
    scoopDecay = timePole(0.04, rate);
    liftFall = timePole(0.002, rate);
    reset();
}

void LeftHand::reset() noexcept
{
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
        c.lifting = false;
        c.openCents = strings::initialOpenCents[k];
        c.correctionCents = 0.0f;
        c.scoopCents = 0.0f;
        c.lastPitchArg = 1e30f;
        c.atRest = false;
    }
}

void LeftHand::assignPitch(const HeldNote& slot, bool legato, float stringLevel,
                           const EngineParams& p) noexcept
{
    FingerState& c = fingers[slot.string];
    const int h = slot.harmonic;
    bool open = false;
    double f;
    if (h >= 1)
        f = h * c.openFreq;
    else if (slot.tunedHz > 0.0)
    {
        // Up to a cent above the open string's pure fifth a tuned pitch is the open string (its
        // placement leaves it at most a few cents below); anything higher is stopped.
        open = std::log2(slot.tunedHz / c.openFreq) < 1.0 / 1200.0;
        f = open ? c.openFreq : slot.tunedHz;
    }
    else if (slot.note == strings::openNote[slot.string])
    {
        f = c.openFreq;
        open = true;
    }
    else
        f = double(p.a4Hz) * std::exp2((slot.note - 69) / 12.0);
    // Coupling: 0 open, a light touch for a harmonic, a firm finger for a stopped note.
    const float target = open ? 0.0f : h >= 1 ? 1.2f : 100.0f;

    if (!legato || stringLevel <= 0.001f)
    {
        c.glideRate = 0.0f;
        c.logFreq = c.logFreqTarget = std::log(f);
        c.coupling = c.couplingTarget = target;
    }
    else
    {
        // A slide starts from a pressed finger. One resting lightly on a string the note has left (lifting)
        // is still where an earlier note was, often far from this one: the new finger is set down as a
        // finger that was not down would be.
        const bool pressed = c.coupling > 0.5f && !c.lifting;
        c.glideRate = (p.glideMs <= 0.0f || !pressed) ? 1000.0f / 6.0f : 1000.0f / p.glideMs;
        c.logFreqTarget = std::log(f);
        c.couplingTarget = target;
    }
    c.harmonicNumber = h;
    c.holdFinger = false;
    c.lifting = false;
    c.atRest = false;
    if (!legato) c.correctionCents = 0.0f;

    // Scoop: now and then a stopped note starts a few cents off and settles within 40 ms.
    const float u1 = vibratoRng.uniform();
    const float u2 = vibratoRng.uniform();
    c.scoopCents = 0.0f;
    if (!open && h == 0 && !slot.isMpe && (c.glideRate <= 0.0f || c.glideRate >= 165.0f) && u1 < 0.3f)
        c.scoopCents = (0.4f + 0.6f * u2) * 5.0f * (u1 < 0.225f ? -1.0f : 1.0f);
}

void LeftHand::startVibrato(bool legato, double now, const EngineParams& p) noexcept
{
    const float u1 = vibratoRng.uniform();
    const float u2 = vibratoRng.uniform();
    const float u3 = vibratoRng.uniform();
    const float d = std::max(p.vibratoDelaySec, 0.0f) * (1.0f + 0.25f * (2.0f * u3 - 1.0f));
    const bool continuing = vibratoEnv2 > 0.05f && (legato || vibratoArmed || now - lastVibratoEnd < 0.3);
    const float tau = std::max(d / 3.4f, continuing ? 0.12f : 0.02f);
    vibratoAttackCoef = timeCoef(double(tau), rate);
    if (continuing)
    {
        vibratoEnv1 *= 0.35f;
        vibratoEnv2 *= 0.35f;
        vibratoOnset = 0.0f;
    }
    else
    {
        vibratoEnv1 = vibratoEnv2 = 0.0f;
        vibratoOnset = 0.5f * d;
    }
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
    fingers[string].atRest = false;
}

void LeftHand::liftFinger(int k) noexcept
{
    FingerState& c = fingers[k];
    if (!(c.coupling > 0.0f) || c.lifting) return;
    c.lifting = true;
    c.holdFinger = false;
    c.atRest = false;
    // A glide toward the old string's next note ends where the finger is.
    c.glideRate = 0.0f;
    c.logFreqTarget = c.logFreq;
}

double LeftHand::openHz(int k) const noexcept
{
    return fingers[k].openFreq * std::exp2(double(fingers[k].openCents) / 1200.0);
}

} // namespace ostria
