#pragma once

#include "Bow.h"
#include "BridgeMix.h"
#include "LeftHand.h"
#include "NoteTracker.h"
#include "PlayerNoise.h"
#include "StringControl.h"
#include "StringQuad.h"

#include <cstdint>

// The per-sample step has an AVX2 form, chosen at preparation where the CPU has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define QV_PLAYER_AVX2 1
#else
#define QV_PLAYER_AVX2 0
#endif

namespace ostria
{
struct EngineParams;
struct EngineDisplay;
struct TuningTable;

// The player inside the engine: the four bowed strings with their friction contacts, and the parts that
// drive them: the note tracker (held notes, string choice, chords, key switches), the bow, the left hand,
// and this per-sample driver that combines them. Runs at the engine rate.
//
// Threads: prepare() runs while audio is stopped; every other function runs on the audio thread only, is
// real-time safe (no allocation, lock or system call) and never throws.
class ViolinPlayer
{
  public:
    // Sizes the delay lines for the engine rate and sets every rate-dependent coefficient. `params` is
    // the engine's own copy of the snapshot, read for the current settings; it outlives the player.
    // Allocates: not real-time.
    void prepare(double engineRate, const EngineParams* params);
    // Strings silent, filter and delay states cleared, bow lifted (level 0, direction -1, no bowed
    // string), held notes forgotten, clock at 0. The key-switch articulation and the controllers survive.
    void reset() noexcept;
    // Open-string tuning and string filters from params->a4Hz.
    void tune() noexcept;
    bool isTuned() const noexcept { return tuned; }

    // One MIDI channel message. `standardMode` treats every message as channel 1.
    void handleMidi(uint8_t status, uint8_t data1, uint8_t data2, bool standardMode,
                    EngineDisplay* display) noexcept;
    void setModWheel(float value) noexcept;
    void setPitchBend(float value) noexcept { cc.pitchBend = value; }
    // The tuning later notes play (null: equal temperament from "a4"). The table must outlive its use.
    void setTuning(const TuningTable* table) noexcept { tuning = table; }

    // One engine sample: bridge signal for the body and the bow hiss that the body adds to its output.
    void step(float bodyFeed, float& bridge, float& hiss) noexcept;

    // n samples of a player at rest (no note held, strings and bow still, so that a sample changes nothing
    // else): the clock, the noise lanes, the vibrato's phase and the rosin noise advance exactly as step()
    // would advance them, so that the next note sounds as if every sample had been rendered.
    void idle(int n) noexcept;

    // State other stages read.
    float stringLevel(int k) const noexcept;
    int bowedStringIndex() const noexcept { return bow.string(); }
    float currentBowDirection() const noexcept { return bow.direction(); }
    float currentBowTarget() const noexcept { return bow.targetLevel(); }
    float currentContact() const noexcept { return bow.contact(); }
    float currentPressure() const noexcept { return bow.pressure(); }
    // True once after handleMidi started a new bow stroke (the attack softener then rises).
    bool takeNewStroke() noexcept
    {
        const bool s = newStroke;
        newStroke = false;
        return s;
    }

    // The parts, for the stages and tests that look inside.
    const NoteTracker& heldNotes() const noexcept { return notes; }
    const Bow& bowState() const noexcept { return bow; }
    const LeftHand& leftHandState() const noexcept { return leftHand; }
    const StringQuad& stringSet() const noexcept { return strings; }
    const StringControl& stringControl(int k) const noexcept { return control[k]; }
    const Controllers& controllers() const noexcept { return cc; }
    // The bow is on the string (a sounding note's, or the bowed one while the bow moves or rests).
    bool isStringActive(int k) const noexcept { return (activeBits >> k) & 1u; }

    // Calls f(part, values, count) for every value it carries from one sample to the next: the strings'
    // rings, filters and contacts, the bow, the left hand, the guides, the noise and the bridge mix.
    template <class F> void visitState(F& f) const
    {
        for (int k = 0; k < strings::kCount; ++k)
            for (const DelayLine& line : strings.string[k].line)
                f("string ring", line.ring.data(), int(line.ring.size()));
        for (const float* lanes : {strings.bridgeState, strings.nutState, strings.torsionBridgeState,
                                   strings.torsionFingerState, strings.fingerStateB, strings.fingerStateN,
                                   strings.bridgeWave, strings.torsionVelocity, strings.balanceState})
            f("string filters", lanes, strings::kCount);
        for (const StringQuad::ContactLanes* c : {&strings.contactA, &strings.contactB})
            for (const float* lanes : {c->slip, c->heatFast, c->heatSlow, c->grit, c->staticLimit})
                f("friction contact", lanes, strings::kCount);
        f("string control", engagement, strings::kCount);
        for (const StringControl& c : control)
        {
            for (const float* v : {&c.pluckAmp, &c.pluckTime, &c.pluckSignal})
                f("string control", v, 1);
            c.guide.visitState(f);
        }
        bow.visitState(f);
        leftHand.visitState(f);
        f("player noise", noise.lane, PlayerNoise::kLanes);
        for (const NoiseQuad* q : {&noise.lanesA, &noise.lanesB})
        {
            f("player noise", q->s1, 4);
            f("player noise", q->s2, 4);
        }
        for (const float* v : {&noise.slipNoiseBase, &noise.hissHp, &noise.hissLastWhite, &noise.hissLow})
            f("player noise", v, 1);
        for (const float* v :
             {&bridgeMix.bridgeSmooth, &bridgeMix.biteRamp, &bridgeMix.biteBoost1, &bridgeMix.biteBoost2})
            f("bridge mix", v, 1);
        for (const float* v : {&bridgeMix.rosinIc1, &bridgeMix.rosinIc2, &bridgeMix.rosinLow})
            f("rosin noise", v, 1);
    }

  private:
    // MIDI (ViolinPlayerMidi.cpp).
    void controlChange(int number, float value, int channel, bool member, EngineDisplay* display) noexcept;
    void noteOn(int note, int velocity, int channel) noexcept;
    void noteOff(int note, int velocity, int channel) noexcept;
    void allNotesOff(EngineDisplay* display) noexcept;
    void playNote(int note, int velocity, int channel) noexcept;
    void pluck(int index, float level) noexcept;
    void startStroke(int index) noexcept;
    void assignPitch(int index, bool legato) noexcept;
    // A legato note moves the bow to `string`.
    void slurOnto(int string) noexcept;
    // The one note now sounds on `string`: the fingers leave every other string.
    void liftOtherFingers(int string) noexcept;
    void reassignChord() noexcept;
    void refreshBowTarget() noexcept;

    // Per sample (ViolinPlayer.cpp).
    void stepSample(float bodyFeed, float& bridge, float& hiss) noexcept;
#if QV_PLAYER_AVX2
    void stepAvx2(float bodyFeed, float& bridge, float& hiss) noexcept;
#endif
    void refreshSurvey(float contact) noexcept;
    // idle() one whole sample at a time, for a player not quite still (a bow point or vibrato that
    // settles, a string whose pitch may move). `firstBeta` is the first sample's bow point, already taken.
    void idleSampleBySample(int n, float gritMix, float firstBeta) noexcept;
    void pitchString(int k, float beta, int noteIndex) noexcept;
    void driveLanes(const BowSample& b) noexcept;
    void guideString(int k, float& blend, bool& stick) noexcept;
    // String k's delay lengths for frequency f, bow place beta and finger coupling g: rare next to the
    // samples, so kept out of the per-sample path.
    [[gnu::noinline]] void redesign(int k, float f, float beta, float g) noexcept;
    float stepPluck(StringControl& c) noexcept;
    float finishString(int k, float x, float bodyFeed) noexcept;

    const EngineParams* params = nullptr;
    const TuningTable* tuning = nullptr;
    bool wide = false; // step in the AVX2 form: the CPU has it and the engine's kernels use it
    bool tuned = false;
    bool newStroke = false;
    double rate = 96000.0;
    float dt = 1.0f / 96000.0f;
    float guideFade = 1.0f / 14400.0f; // the guide's fall per sample: dt / 150 ms
    float engageCoef = 0.0f;
    double time = 0.0;

    StringQuad strings;
    StringControl control[strings::kCount];
    QuadDrive drive;

    NoteTracker notes;
    Controllers cc;
    Bow bow;
    LeftHand leftHand;
    PlayerNoise noise;
    BridgeMix bridgeMix;

    // How much the bow is on each string, 0..1, one lane per string.
    alignas(16) float engagement[strings::kCount] = {};
    alignas(16) float levels[strings::kCount] = {}; // each string's activity as this sample began

    // Per-sample values shared between the control and the strings.
    NoteSurvey survey; // the held notes' wishes, taken again when the notes or "contact" change
    uint32_t surveyStamp = 0;
    float surveyContact = kUnset; // unset: the next sample surveys
    unsigned activeBits = 0;      // this sample's strings the bow is on: the survey's, or the bowed one
    float slipNoiseCommon = 0.0f; // gritLevel * gritFriction * 0.03 * slipNoiseBase
    float guideBase = 0.0f, guideShare = 0.0f; // blend c = guideShare * guideAmount + guideBase
};

} // namespace ostria
