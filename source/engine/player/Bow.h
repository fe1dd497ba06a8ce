#pragma once

#include "DspUtil.h"
#include "EngineParams.h"
#include "NoteTracker.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// The controllers as MIDI last set them, each 0..1 (the pitch bend -1..1).
struct Controllers
{
    float modWheel = 0.0f, breath = 0.0f, expression = 1.0f, aftertouch = 0.0f, pitchBend = 0.0f;
    bool sustainPedal = false;
};

// What a new stroke starts from.
struct StrokeStart
{
    float level = 0.0f;   // the note's velocity after the curve
    float ringing = 0.0f; // 0..1, how much the chosen string already rings
    double now = 0.0;
    double lastNoteOn = -1.0, lastNoteDuration = 1.0;
};

// The bow over one engine sample: its velocity, and the force common to all strings.
struct BowSample
{
    float velocity = 0.0f; // signed
    float force = 0.0f;    // F0, before each string's share
    bool turned = false;   // a bow change turned on this sample: the strings' guides restart
};

// The bow: its target level from the held notes and the controllers, the strokes (direction, position
// along the hair, bow changes, attack bite, release), the contact point on the string, and the force and
// velocity it gives the strings on each sample.
class Bow
{
  public:
    void prepare(double rate) noexcept;
    // Lifted: level 0, direction -1 at the frog end, no bowed string, contact in the middle.
    void reset() noexcept;

    // The target level follows held notes and controllers; MIDI marks it for a refresh.
    void markTargetDirty() noexcept { targetDirty = true; }
    bool targetNeedsRefresh(BowControl mode) const noexcept
    {
        return targetDirty || targetTimed || int(mode) != targetMode;
    }
    void refreshTarget(const NoteTracker& notes, const Controllers& cc, double now, BowControl mode) noexcept;
    void stopTarget() noexcept { target = 0.0f; }

    // A detached note: direction, attack and bite. Returns the bite boost of the attack for the bridge.
    float startStroke(const StrokeStart& s, const EngineParams& p) noexcept;
    // A legato note keeps the stroke; its velocity leans toward the new note's.
    void continueLegato(float level) noexcept;
    // The last note ended: a fast release (velocity above 0.75) leaves the bow resting on the string.
    void release(float releaseVelocity) noexcept;
    void setBowedString(int k) noexcept { bowedString = k; }

    // Contact point moves toward the notes' mean with 30 ms; returns beta, the bow's place on the string.
    float followContact(const NoteSurvey& s) noexcept;
    // One sample: level, travel, bow changes, release blend, force and velocity. `wobble` holds the slow
    // and fast velocity lanes and the force lane.
    BowSample step(const EngineParams& p, const Controllers& cc, double now,
                   const float (&wobble)[3]) noexcept;

    float targetLevel() const noexcept { return target; }
    float level() const noexcept { return bowLevel; }
    float direction() const noexcept { return bowDirection; }
    float position() const noexcept { return bowPosition; }
    bool changePending() const noexcept { return bowChangePending; }
    float changeShape() const noexcept { return bowChangeShape; }
    float bite() const noexcept { return biteEnv; }
    float releaseAmount() const noexcept { return releaseBlend; }
    float contact() const noexcept { return contactPos; }
    float pressure() const noexcept { return pressureSmoothed; }
    float brightnessGain() const noexcept { return brightness; }
    int string() const noexcept { return bowedString; }
    bool isLegato() const noexcept { return legato; }
    bool isQuickRestroke() const noexcept { return quickRestroke; }
    bool isResting() const noexcept { return bowResting; }
    bool isControllerDriven() const noexcept { return controllerDriven; }
    double strokeAge(double now) const noexcept { return now - strokeStart; }

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        for (const float* v :
             {&target, &bowStage, &bowLevel, &bowDirection, &bowPosition, &bowChangeRamp, &nextDirection,
              &bowChangeShape, &releaseBlend, &biteEnv, &strokeVelocity, &pressureSmoothed, &contactPos,
              &beta, &bowCoef, &brightness, &biteAttackFactor, &forcePower})
            f("bow", v, 1);
    }

  private:
    float levelTimeConstant(const EngineParams& p, double now) noexcept;
    float advanceChange(bool& turned) noexcept;
    float forceCurve(float forceLevel) noexcept;

    float target = 0.0f;
    // The target's inputs change only through MIDI, the mod wheel and the bow control setting; it follows
    // the clock only while a note's pressure takes over from its velocity.
    bool targetDirty = true, targetTimed = false;
    int targetMode = -1; // the bow control the target was computed for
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
    bool controllerDriven = false;
    float pressureSmoothed = 0.0f;

    float contactPos = 0.5f;
    float beta = 0.08f;
    float lastContactForBeta = -1.0f;

    // What depends on the engine rate alone.
    struct Rates
    {
        float dt = 1.0f / 96000.0f;
        float contactCoef = 0.0f, releaseCoefFast = 0.0f, releaseCoefSlow = 0.0f, pressureCoef = 0.0f;
    } rates;
    float lastBowTau = -1.0f, bowCoef = 0.0f;
    float lastBrightnessInput = 1e30f, brightness = 1.0f;
    float lastGritBite = 1e30f, biteAttackFactor = 1.0f;
    float lastForceLevel = -1.0f, forcePower = 1.0f;
};

// Per sample, so defined here where the player's step can inline them.

inline float Bow::followContact(const NoteSurvey& s) noexcept
{
    // Beta 0.2 at the fingerboard end (0), 0.08 in the middle, 0.025 at the bridge end (1).
    const float contactTarget = s.contactCount > 0 ? s.contactSum / float(s.contactCount) : contactPos;
    contactPos += (contactTarget - contactPos) * rates.contactCoef;
    if (contactPos != lastContactForBeta)
    {
        lastContactForBeta = contactPos;
        const float kBelow = 1.32192809f;  // log2(2.5)
        const float kAbove = -1.67807191f; // log2(0.3125)
        beta = 0.08f * std::exp2(2.0f * std::fabs(contactPos - 0.5f) * (contactPos < 0.5f ? kBelow : kAbove));
    }
    return beta;
}

inline float Bow::levelTimeConstant(const EngineParams& p, double now) noexcept
{
    float tau;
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
    if (target > 0.0f && controllerDriven && now - strokeStart > slowStart) tau = std::min(tau, 0.01f);
    if (quickRestroke) tau = std::min(tau, 0.004f);
    return tau;
}

inline float Bow::advanceChange(bool& turned) noexcept
{
    // The speed dips to 0 over 8 ms and recovers over 15 ms; returns the change's shape (1 outside one).
    float shape = 1.0f;
    turned = false;
    if (bowChangePending)
    {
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

inline float Bow::forceCurve(float forceLevel) noexcept
{
    // (level / 0.3)^0.15: the bow presses a little harder, relatively, when it moves slowly. Held bows
    // sit on one level, so the power is cached.
    if (forceLevel != lastForceLevel)
    {
        lastForceLevel = forceLevel;
        forcePower = std::pow(std::max(forceLevel, 0.01f) / 0.3f, 0.15f);
    }
    return forcePower;
}

[[gnu::always_inline]] inline BowSample Bow::step(const EngineParams& p, const Controllers& cc, double now,
                                                  const float (&wobble)[3]) noexcept
{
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
    if (target > 0.0f && !bowChangePending &&
        ((bowDirection > 0.0f && bowPosition >= 0.98f) || (bowDirection < 0.0f && bowPosition <= 0.02f)))
    {
        bowChangePending = true;
        nextDirection = -bowDirection;
        bowChangeRamp = 1.0f;
    }
    BowSample out;
    const float shape = advanceChange(out.turned);

    biteEnv = flushTiny(biteEnv * 0.99985f);

    // Release blend: 1 lifts the bow off the string.
    const bool onString = target > 0.0f || (bowResting && !quickRestroke);
    releaseBlend = flushTiny(releaseBlend + ((onString ? 0.0f : 1.0f) - releaseBlend) *
                                                (onString ? rates.releaseCoefFast : rates.releaseCoefSlow));

    // Force level: the attack pushes ahead of the bow's speed.
    float forceLevel = bowLevel;
    if (now - strokeStart < 0.15 && !legato)
        forceLevel = std::max(bowLevel + 0.3f * std::max(bowStage - bowLevel, 0.0f), 0.2f * target);

    // Pressure ("Mod Wheel Pressure") and brightness.
    float pressure = 0.0f;
    if (p.bowMode() == BowControl::modWheelPressure)
        pressure = cc.modWheel <= 0.8f ? 0.75f * cc.modWheel / 0.8f : 0.75f + (cc.modWheel - 0.8f) / 0.2f;
    pressureSmoothed = flushTiny(pressureSmoothed + (pressure - pressureSmoothed) * rates.pressureCoef);
    const float q = p.bowWeight + pressureSmoothed;
    if (q != lastBrightnessInput)
    {
        lastBrightnessInput = q;
        brightness = q >= -1.0f ? std::exp2(0.5f * std::min(q, 1.0f)) : 0.70710677f;
    }

    const float restForce = bowResting && target <= 0.0f ? 0.085f : 0.0f;
    out.force = std::max((1.0f - releaseBlend - 0.15f) / 0.85f, 0.0f) *
                std::max(1.0f + p.gritLevel * 0.025f * wobble[2], 0.0f) *
                (1.0f + 0.3f * (0.5f - bowPosition)) * (0.5f + 0.5f * shape) * (1.0f + 2.0f * biteEnv) *
                (forceCurve(forceLevel) * forceLevel + restForce) * 14.0f * brightness;
    out.velocity =
        (1.0f + p.gritLevel * (0.02f * wobble[0] + 0.025f * wobble[1])) * shape * bowLevel * bowDirection;
    return out;
}

} // namespace ostria
