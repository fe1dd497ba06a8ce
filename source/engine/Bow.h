#pragma once

#include "EngineParams.h"

namespace ostria
{
class NoteTracker;
struct NoteSurvey;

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

} // namespace ostria
