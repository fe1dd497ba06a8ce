// The bow: target level, strokes, bow changes, release, contact point, force and velocity.
#include "Bow.h"

#include "DspUtil.h"
#include "NoteTracker.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// Stores the rate-dependent coefficients before reset(), which keeps them; step() and
// followContact() need prepare() to have run first.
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

// Clears the dirty flag and records the mode, so targetNeedsRefresh() stays false until MIDI marks
// it dirty or the mode changes, unless pressure keeps the target timed.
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
        if (pressureMode && s.hasPressure)
        {
            // The velocity's push fades with 120 ms while the pressure takes over.
            x = s.pressure;
            // Only while velocity exceeds pressure: 120 ms after the note starts, v=0.8 gives
            // 0.8*e^-1≈0.29, which beats a pressure of 0.2.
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
        // The loudest sounding note sets the target: best 0.02 gives 0.4*(0.05+0.011)=0.0244 and
        // best 0.5 gives 0.325.
        best = std::max(best, x);
    }
    // levelTimeConstant() caps the level's time constant at 10 ms for controller-driven targets
    // once the stroke is past its slow start.
    controllerDriven = usedPressure || !velocityMode;
    targetTimed = usedPressure;
    if (!any)
    {
        // With no sounding notes, a held sustain pedal keeps a positive target; otherwise the bow
        // aims for silence.
        if (!(cc.sustainPedal && target > 0.0f)) target = 0.0f;
        return;
    }
    // Level from 0.05 to 0.6, fading in linearly below x = 0.05.
    target = best < 0.002f ? 0.0f : std::min(best / 0.05f, 1.0f) * (0.05f + 0.55f * best);
}

float Bow::startStroke(const StrokeStart& s, const EngineParams& p) noexcept
{
    // A lastNoteOn below zero means there was no earlier note, so this can't be a quick restroke.
    quickRestroke = s.lastNoteOn >= 0.0 && s.now - s.lastNoteOn < 0.13 && s.lastNoteDuration < 0.11;

    // A bow coming back to the string starts from the middle or beyond in its travel direction.
    if (releaseBlend > 0.5f || bowedString < 0)
        bowPosition = bowDirection > 0.0f ? std::max(bowPosition, 0.5f) : std::min(bowPosition, 0.5f);
    // Keeps the direction only if less than 0.2 of the hair was used: direction +1 at position 0.7
    // gives used 0.7, so it reverses.
    const float used = bowDirection > 0.0f ? bowPosition : 1.0f - bowPosition;
    const float newDirection = used < 0.2f ? bowDirection : -bowDirection;
    // A quiet bow or quick restroke flips at once; otherwise step() dips the speed and flips when
    // the ramp crosses zero.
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
    biteEnv =
        (q ? 0.3f : 1.0f) * (1.0f - 0.9f * s.ringing) * p.gritLevel * p.gritBite * (0.4f + 0.6f * level);
    releaseBlend = q ? 0.6f : 0.0f;
    // Capped at 2; gritBite 0.16 makes the root 1, so level 1, gritLevel 1 and no ringing return
    // 1.
    return std::min((q ? 0.6f : 1.0f) * (1.0f - 0.1f * s.ringing) * (0.4f + 0.6f * level) * p.gritLevel *
                        std::sqrt(std::max(p.gritBite, 0.0f) / 0.16f),
                    2.0f);
}

void Bow::continueLegato(float level) noexcept
{
    // Moves 30% toward the new note: 0.5 and level 1 give 0.65.
    strokeVelocity += (level - strokeVelocity) * 0.3f;
    legato = true;
}

void Bow::release(float releaseVelocity) noexcept
{
    bowResting = releaseVelocity > 0.75f && !quickRestroke;
}

} // namespace ostria
