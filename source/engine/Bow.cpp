// The bow: target level, strokes, bow changes, release, contact point, force and velocity.
#include "Bow.h"

#include "DspUtil.h"
#include "NoteTracker.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// Time constants: contact 30 ms, release 4 ms (onto the string) and 15 ms (off it), pressure 20
// ms. reset runs after the rates are set because it keeps them.
void Bow::prepare(double rate) noexcept
{
    rates.dt = float(1.0 / rate);
    rates.contactCoef = timeCoef(0.03, rate);
    rates.releaseCoefFast = timeCoef(0.004, rate);
    rates.releaseCoefSlow = timeCoef(0.015, rate);
    rates.pressureCoef = timeCoef(0.02, rate);
    reset();
}

void Bow::reset() noexcept
{
    // Every state back to its initial value; the rate-dependent coefficients stay.
    const Rates r = rates;
    *this = Bow();
    rates = r;
}

// The target is the largest value any sounding note gives; a legato note uses strokeVelocity in
// place of its own level.
void Bow::refreshTarget(const NoteTracker& notes, const Controllers& cc, double now, BowControl mode) noexcept
{
    targetDirty = false;
    targetMode = int(mode);
    const bool pressureMode = mode == BowControl::mpePressure || mode == BowControl::modWheelPressure;
    const bool velocityMode = pressureMode || mode == BowControl::velocity;
    float best = 0.0f;
    bool any = false, usedPressure = false;
    for (int i = 0; i < notes.count(); ++i)
    {
        const HeldNote& s = notes[i];
        if (!s.sounding) continue;
        any = true;
        const float v = legato ? strokeVelocity : s.level;
        float x;
        // Pressure takes over from a larger velocity: v 0.8, pressure 0.3, 120 ms after the note
        // started gives 0.8 × e^-1 ≈ 0.29, so 0.3 wins. Velocity modes scale v by 0.25..1 with
        // expression and by 6% of the note's jitter, capped at 1; other modes take their
        // controller directly.
        if (pressureMode && s.hasPressure)
        {
            // The velocity's push fades with 120 ms while the pressure takes over.
            x = s.pressure;
            if (v > x) x = std::max(v * float(std::exp((s.startTime - now) / 0.12)), s.pressure);
            usedPressure = true;
        }
        else if (velocityMode)
            x = std::min((1.0f + 0.06f * s.levelJitter) * (0.25f + 0.75f * cc.expression) * v, 1.0f);
        else
            x = mode == BowControl::modWheel     ? cc.modWheel
                : mode == BowControl::breath     ? cc.breath
                : mode == BowControl::expression ? cc.expression
                                                 : cc.aftertouch;
        best = std::max(best, x);
    }
    // targetTimed makes targetNeedsRefresh true on every call, so the fading velocity push keeps
    // being recomputed.
    controllerDriven = usedPressure || !velocityMode;
    targetTimed = usedPressure;
    // With no sounding note the sustain pedal keeps a positive target. Otherwise the mapping below
    // gives best 0.02 → 0.4 × 0.061 ≈ 0.024 and best 1 → 0.6; below 0.002 the target is 0.
    if (!any)
    {
        if (!(cc.sustainPedal && target > 0.0f)) target = 0.0f;
        return;
    }
    // Level from 0.05 to 0.6, fading in linearly below x = 0.05.
    target = best < 0.002f ? 0.0f : std::min(best / 0.05f, 1.0f) * (0.05f + 0.55f * best);
}

float Bow::startStroke(const StrokeStart& s, const EngineParams& p) noexcept
{
    // A quick restroke is a note-on within 130 ms of a previous one that lasted under 110 ms;
    // lastNoteOn -1 means no previous note.
    quickRestroke = s.lastNoteOn >= 0.0 && s.now - s.lastNoteOn < 0.13 && s.lastNoteDuration < 0.11;

    // A bow coming back to the string starts from the middle or beyond in its travel direction.
    if (releaseBlend > 0.5f || bowedString < 0)
        bowPosition = bowDirection > 0.0f ? std::max(bowPosition, 0.5f) : std::min(bowPosition, 0.5f);
    // used is how much hair is spent in the current direction: with direction +1 at position 0.7,
    // used is 0.7, so the stroke reverses; under 0.2 it keeps going.
    const float used = bowDirection > 0.0f ? bowPosition : 1.0f - bowPosition;
    const float newDirection = used < 0.2f ? bowDirection : -bowDirection;
    // A near-still bow or a quick restroke flips at once; otherwise advanceChange turns it through
    // a ramp.
    if (bowLevel <= 0.02f || quickRestroke)
        bowDirection = newDirection;
    else
    {
        nextDirection = newDirection;
        bowChangePending = true;
        bowChangeRamp = 1.0f;
    }

    const float level = s.level;
    const bool q = quickRestroke;
    strokeVelocity = level;
    legato = false;
    bowResting = false;
    strokeStart = s.now;
    // The bite falls to 30% on a quick restroke and by up to 90% when the string already rings.
    biteEnv =
        (q ? 0.3f : 1.0f) * (1.0f - 0.9f * s.ringing) * p.gritLevel * p.gritBite * (0.4f + 0.6f * level);
    releaseBlend = q ? 0.6f : 0.0f;
    // Example: no restroke, ringing 0, level 1, gritLevel 1, gritBite 0.16 gives 1; the result is
    // capped at 2.
    return std::min((q ? 0.6f : 1.0f) * (1.0f - 0.1f * s.ringing) * (0.4f + 0.6f * level) * p.gritLevel *
                        std::sqrt(std::max(p.gritBite, 0.0f) / 0.16f),
                    2.0f);
}

void Bow::continueLegato(float level) noexcept
{
    // Each legato note moves the stroke velocity 30% of the way: 0.5 toward 1.0 gives 0.65.
    strokeVelocity += (level - strokeVelocity) * 0.3f;
    legato = true;
}

void Bow::release(float releaseVelocity) noexcept
{
    bowResting = releaseVelocity > 0.75f && !quickRestroke;
}

float Bow::followContact(const NoteSurvey& s) noexcept
{
    // Beta 0.2 at the fingerboard end (0), 0.08 in the middle, 0.025 at the bridge end (1).
    const float contactTarget = s.contactCount > 0 ? s.contactSum / float(s.contactCount) : contactPos;
    contactPos += (contactTarget - contactPos) * rates.contactCoef;
    // beta is recomputed only when the contact moves: contact 0 gives 0.08 × 2.5 = 0.2, contact 1
    // gives 0.08 × 0.3125 = 0.025.
    if (contactPos != lastContactForBeta)
    {
        lastContactForBeta = contactPos;
        const float kBelow = 1.32192809f;  // log2(2.5)
        const float kAbove = -1.67807191f; // log2(0.3125)
        beta = 0.08f * std::exp2(2.0f * std::fabs(contactPos - 0.5f) * (contactPos < 0.5f ? kBelow : kAbove));
    }
    return beta;
}

float Bow::levelTimeConstant(const EngineParams& p, double now) noexcept
{
    float tau;
    // Falling: 50 ms × release. Rising: 30 ms × attack, shorter for faster strokes, times 2^(2(0.5
    // - gritBite)), which is 2 at bite 0 and 0.5 at bite 1. A legato note with a target rises with
    // 0.4 s.
    if (!(legato && target > 0.0f))
    {
        if (target <= bowLevel)
            tau = 0.05f * p.release;
        else
        {
            if (p.gritBite != lastGritBite)
            {
                lastGritBite = p.gritBite;
                biteAttackFactor = std::exp2(2.0f * (0.5f - p.gritBite));
            }
            tau = 0.03f * p.attack * (1.3f - 0.6f * strokeVelocity) * biteAttackFactor;
        }
    }
    else
        tau = 0.4f;
    const BowControl mode = p.bowMode();
    const double slowStart = (mode == BowControl::mpePressure || mode == BowControl::velocity) ? 0.12 : 0.02;
    // After the slow start, a controller-driven target is followed within 10 ms; a quick restroke
    // within 4 ms.
    if (target > 0.0f && controllerDriven && now - strokeStart > slowStart) tau = std::min(tau, 0.01f);
    if (quickRestroke) tau = std::min(tau, 0.004f);
    return tau;
}

float Bow::advanceChange(bool& turned) noexcept
{
    // The speed dips to 0 over 8 ms and recovers over 15 ms; returns the change's shape (1 outside one).
    float shape = 1.0f;
    turned = false;
    if (bowChangePending)
    {
        // The ramp falls from 1 to 0 in 8 ms, turning the bow as it crosses 0, then from 0 to -1
        // in 15 ms; shape r² dips to 0 at the turn, and at -1 the ramp resets to 1 and the change
        // ends.
        const float r0 = bowChangeRamp;
        float r = r0 - rates.dt / (r0 > 0.0f ? 0.008f : 0.015f);
        if (r0 > 0.0f && r <= 0.0f)
        {
            bowDirection = nextDirection;
            turned = true;
        }
        if (r > -1.0f)
            shape = r * r;
        else
        {
            r = 1.0f;
            bowChangePending = false;
        }
        bowChangeRamp = r;
    }
    bowChangeShape = shape;
    return shape;
}

float Bow::forceCurve(float forceLevel) noexcept
{
    // (level / 0.3)^0.15: the bow presses a little harder, relatively, when it moves slowly. Held bows
    // sit on one level, so the power is cached.
    if (forceLevel != lastForceLevel)
    {
        lastForceLevel = forceLevel;
        // The floor 0.01 keeps pow away from 0; level 0.3 gives 1.
        forcePower = std::pow(std::max(forceLevel, 0.01f) / 0.3f, 0.15f);
    }
    return forcePower;
}

BowSample Bow::step(const EngineParams& p, const Controllers& cc, double now,
                    const float (&wobble)[3]) noexcept
{
    // bowCoef is recomputed only when tau changes; two cascaded one-pole stages, each with tau/2,
    // rise more smoothly than one.
    const float tau = levelTimeConstant(p, now);
    if (tau != lastBowTau)
    {
        lastBowTau = tau;
        bowCoef = 1.0f - std::exp(-2.0f * rates.dt / tau);
    }
    bowStage = flushTiny(bowStage + (target - bowStage) * bowCoef);
    bowLevel = flushTiny(bowLevel + (bowStage - bowLevel) * bowCoef);

    // Bow travel: a full bow at level 1 takes 3 s; at the end of the hair the bow changes.
    bowPosition = std::clamp(bowPosition + bowDirection * bowLevel * rates.dt * (1.0f / 3.0f), 0.0f, 1.0f);
    // A bow change starts by itself at 98% or 2% of the hair, only while a target holds and no
    // change is pending.
    if (target > 0.0f && !bowChangePending &&
        ((bowDirection > 0.0f && bowPosition >= 0.98f) || (bowDirection < 0.0f && bowPosition <= 0.02f)))
    {
        bowChangePending = true;
        nextDirection = -bowDirection;
        bowChangeRamp = 1.0f;
    }
    BowSample out;
    const float shape = advanceChange(out.turned);

    // A per-sample factor, so its time in seconds follows the engine rate: at 96 kHz it halves in
    // about 4600 samples (48 ms).
    biteEnv = flushTiny(biteEnv * 0.99985f);

    // Release blend: 1 lifts the bow off the string.
    const bool onString = target > 0.0f || (bowResting && !quickRestroke);
    // The bow settles onto the string with 4 ms and lifts off with 15 ms.
    releaseBlend = flushTiny(releaseBlend + ((onString ? 0.0f : 1.0f) - releaseBlend) *
                                                (onString ? rates.releaseCoefFast : rates.releaseCoefSlow));

    // Force level: the attack pushes ahead of the bow's speed.
    float forceLevel = bowLevel;
    // For 150 ms of a detached stroke, force leads speed by 30% of the stage's lead and stays at
    // least 20% of the target.
    if (now - strokeStart < 0.15 && !legato)
        forceLevel = std::max(bowLevel + 0.3f * std::max(bowStage - bowLevel, 0.0f), 0.2f * target);

    // Pressure ("Mod Wheel Pressure") and brightness.
    float pressure = 0.0f;
    // The mod wheel maps 0..0.8 to 0..0.75 and 0.8..1 steeply to 0.75..1.75: 0.9 gives 1.25.
    if (p.bowMode() == BowControl::modWheelPressure)
        pressure = cc.modWheel <= 0.8f ? 0.75f * cc.modWheel / 0.8f : 0.75f + (cc.modWheel - 0.8f) / 0.2f;
    pressureSmoothed = flushTiny(pressureSmoothed + (pressure - pressureSmoothed) * rates.pressureCoef);
    const float q = p.tone + pressureSmoothed;
    // brightness is 2^(q/2) with q capped at 1, so at most √2; below -1 it holds at 1/√2.
    if (q != lastBrightnessInput)
    {
        lastBrightnessInput = q;
        brightness = q >= -1.0f ? std::exp2(0.5f * std::min(q, 1.0f)) : 0.70710677f;
    }

    // A bow resting with no target still presses with a small force.
    const float restForce = bowResting && target <= 0.0f ? 0.085f : 0.0f;
    // Force reaches 0 once releaseBlend passes 0.85; it is 1.15× at position 0 and 0.85× at 1, and
    // halves at a bow change's turn.
    out.force = std::max((1.0f - releaseBlend - 0.15f) / 0.85f, 0.0f) *
                std::max(1.0f + p.gritLevel * 0.025f * wobble[2], 0.0f) *
                (1.0f + 0.3f * (0.5f - bowPosition)) * (0.5f + 0.5f * shape) * (1.0f + 2.0f * biteEnv) *
                (forceCurve(forceLevel) * forceLevel + restForce) * 14.0f * brightness;
    // Velocity is signed by direction and is 0 at the turn, where shape is 0.
    out.velocity =
        (1.0f + p.gritLevel * (0.02f * wobble[0] + 0.025f * wobble[1])) * shape * bowLevel * bowDirection;
    return out;
}

} // namespace ostria
