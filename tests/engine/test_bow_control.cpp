#include "EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
using test::EngineRig;
using test::MidiBytes;
using test::startupParams;
namespace midi = test::midi;
constexpr int kA = 2; // the A string

// ---- Bow target from notes and controllers ------------------------------------------------------------

struct TargetCase
{
    int bowControl;
    MidiBytes controller; // sent after the note
    float low, high;      // expected bowTarget range
    const char* why;
};

TEST(BowTarget, EachBowControlModeFollowsItsSource)
{
    const TargetCase cases[] = {
        {2, midi::cc(1, 0), 0.0f, 0.0f, "Mod Wheel at 0: no bow even with a key held"},
        {2, midi::cc(1, 127), 0.6f, 0.6f, "Mod Wheel at 1: full bow"},
        {3, midi::cc(2, 127), 0.6f, 0.6f, "Breath"},
        {3, midi::cc(2, 0), 0.0f, 0.0f, "Breath at 0"},
        {4, midi::cc(11, 127), 0.6f, 0.6f, "Expression"},
        {5, midi::channelPressure(127), 0.6f, 0.6f, "Aftertouch"},
        {5, midi::cc(1, 127), 0.0f, 0.0f, "Aftertouch mode ignores the wheel"},
        {1, midi::cc(1, 0), 0.567f, 0.6f, "Velocity 127: x between 0.94 and 1"},
        {1, midi::cc(11, 0), 0.179f, 0.197f, "Velocity scaled by expression 0: x = 0.25 * v"},
        {0, midi::cc(1, 0), 0.567f, 0.6f, "MPE Pressure without pressure falls back on velocity"},
        {6, midi::cc(1, 127), 0.567f, 0.6f, "Mod Wheel Pressure bows by velocity"},
    };
    for (const auto& c : cases)
    {
        auto p = startupParams();
        p.bowControl = c.bowControl;
        EngineRig rig(48000.0, p);
        rig.send(midi::noteOn(72, 127));
        rig.send(c.controller);
        rig.skip(0.01); // the target is refreshed every sample while keys are held
        EXPECT_GE(rig.player().bowState().targetLevel(), c.low) << c.why;
        EXPECT_LE(rig.player().bowState().targetLevel(), c.high) << c.why;
    }
}

TEST(BowTarget, LowControllerValuesFadeInLinearly)
{
    auto p = startupParams();
    p.bowControl = 2;
    EngineRig rig(48000.0, p);
    rig.send(midi::noteOn(72, 100));
    rig.engine->setModWheel(0.01f);
    EXPECT_NEAR(rig.player().bowState().targetLevel(), 0.2f * 0.0555f, 1e-5f);
    rig.engine->setModWheel(0.001f);
    EXPECT_EQ(rig.player().bowState().targetLevel(), 0.0f) << "below 0.002 the bow lifts";
}

TEST(BowTarget, MpePressureTakesOverFromVelocity)
{
    EngineRig rig(48000.0); // bow control 0, MPE mode
    rig.send(midi::noteOn(72, 127, 2));
    rig.send(midi::channelPressure(64, 2));
    const float early = rig.player().bowState().targetLevel();
    rig.skip(1.0); // the velocity's push has faded (120 ms)
    const float x = 64.0f / 127.0f;
    EXPECT_NEAR(rig.player().bowState().targetLevel(), 0.05f + 0.55f * x, 1e-4f);
    EXPECT_GT(early, rig.player().bowState().targetLevel());
    EXPECT_TRUE(rig.player().bowState().isControllerDriven());
}

TEST(BowTarget, ModWheelPressureRaisesPressureAndBrightness)
{
    auto p = startupParams();
    p.bowControl = 6;
    EngineRig rig(48000.0, p);
    rig.send(midi::noteOn(72, 100));
    rig.send(midi::cc(1, 127));
    rig.skip(0.3);
    EXPECT_NEAR(rig.player().currentPressure(), 1.75f, 0.01f);
    EXPECT_NEAR(rig.player().bowState().brightnessGain(), std::sqrt(2.0f), 1e-4f)
        << "tone + pressure is capped at 1";
}

TEST(BowTarget, SustainPedalKeepsTheBowMovingUntilReleased)
{
    auto p = startupParams();
    p.bowControl = 1;
    EngineRig rig(48000.0, p);
    rig.send(midi::cc(64, 127));
    rig.send(midi::noteOn(72, 100));
    rig.skip(0.1);
    const float held = rig.player().bowState().targetLevel();
    ASSERT_GT(held, 0.0f);
    rig.send(midi::noteOff(72));
    rig.skip(0.5);
    EXPECT_FLOAT_EQ(rig.player().bowState().targetLevel(), held);
    EXPECT_GT(rig.player().bowState().level(), 0.5f * held);

    rig.send(midi::cc(64, 0));
    EXPECT_EQ(rig.player().bowState().targetLevel(), 0.0f) << "pedal up stops the bow";
    rig.skip(1.0);
    EXPECT_LT(rig.player().bowState().level(), 1e-3f);
}

// ---- Bow movement ------------------------------------------------------------------------------------

TEST(BowMotion, EndOfHairChangesDirectionWithAShortDip)
{
    auto p = startupParams();
    p.bowControl = 2;
    EngineRig rig(96000.0, p);
    ViolinPlayer& pl = rig.player();
    rig.send(midi::noteOn(72, 100));
    rig.send(midi::cc(1, 127));
    const float startDirection = pl.bowState().direction();
    float l = 0.0f, r = 0.0f;
    // Render sample by sample until the change starts (a full bow takes at least 5 s at level 0.6).
    int guard = 0;
    while (!pl.bowState().changePending() && guard++ < 96000 * 10)
    {
        l = r = 0.0f;
        rig.engine->renderRange(&l, &r, 1);
    }
    ASSERT_TRUE(pl.bowState().changePending());
    EXPECT_TRUE(pl.bowState().position() >= 0.98f || pl.bowState().position() <= 0.02f);

    int toFlip = -1, toEnd = -1;
    float lowest = 1.0f;
    for (int i = 1; i < 96000 / 10 && toEnd < 0; ++i)
    {
        l = r = 0.0f;
        rig.engine->renderRange(&l, &r, 1);
        lowest = std::min(lowest, pl.bowState().changeShape());
        if (toFlip < 0 && pl.bowState().direction() != startDirection) toFlip = i;
        if (!pl.bowState().changePending()) toEnd = i;
    }
    EXPECT_LT(lowest, 1e-3f) << "the bow stops at the turn";
    EXPECT_NEAR(toFlip / 96.0, 8.0, 0.1) << "ms down";
    EXPECT_NEAR((toEnd - toFlip) / 96.0, 15.0, 0.1) << "ms back up";
    EXPECT_EQ(pl.bowState().direction(), -startDirection);
}

TEST(BowMotion, DetachedNotesAlternateTheStroke)
{
    EngineRig rig(48000.0);
    ViolinPlayer& pl = rig.player();
    float directions[4];
    for (int i = 0; i < 4; ++i)
    {
        rig.send(midi::noteOn(72 + i, 100));
        rig.skip(0.4);
        directions[i] = pl.bowState().direction();
        rig.send(midi::noteOff(72 + i));
        rig.skip(0.2);
    }
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(directions[i], -directions[i - 1]) << i;
}

TEST(BowMotion, QuickDetacheAttacksFastWithLessBite)
{
    EngineRig rig(48000.0);
    ViolinPlayer& pl = rig.player();
    rig.send(midi::noteOn(72, 100));
    const float fullBite = pl.bowState().bite();
    EXPECT_FALSE(pl.bowState().isQuickRestroke());
    rig.skip(0.08); // shorter than 110 ms
    rig.send(midi::noteOff(72));
    rig.skip(0.03); // next note 110 ms after the last one started
    rig.send(midi::noteOn(74, 100));
    EXPECT_TRUE(pl.bowState().isQuickRestroke());
    EXPECT_LT(pl.bowState().bite(), 0.35f * fullBite);
    rig.skip(0.004);
    EXPECT_GT(pl.bowState().level(), 0.5f * pl.bowState().targetLevel()) << "attack within a few ms";

    rig.skip(0.5);
    rig.send(midi::noteOff(74));
    rig.skip(0.3);
    rig.send(midi::noteOn(76, 100));
    EXPECT_FALSE(pl.bowState().isQuickRestroke()) << "a long note followed by a pause";
}

TEST(BowMotion, FastReleaseLeavesTheBowRestingAndDampsTheString)
{
    // Output level in the 100..400 ms after the release of a bowed open A.
    auto ringAfterRelease = [](int releaseVelocity, bool& resting)
    {
        auto p = startupParams();
        p.resonance = 0.0f;
        p.vibratoDepth = 0.0f; // keeps the open A
        p.reverbMix = 0.0f;
        EngineRig rig(48000.0, p);
        rig.send(midi::noteOn(69, 100));
        rig.skip(0.5);
        rig.send(midi::noteOff(69, releaseVelocity));
        resting = rig.player().bowState().isResting();
        rig.skip(0.1);
        const auto x = rig.render(0.3);
        double s = 0.0;
        for (float v : x)
            s += double(v) * v;
        return std::sqrt(s / double(x.size()));
    };
    bool restingFast = false, restingSlow = true;
    const double fast = ringAfterRelease(127, restingFast);
    const double slow = ringAfterRelease(20, restingSlow);
    EXPECT_TRUE(restingFast);
    EXPECT_FALSE(restingSlow);
    EXPECT_LT(fast, 0.5 * slow) << "the resting hair damps the open string";
}

// ---- Contact point and the strings' pitch between notes ------------------------------------------------

// Where the bow meets the string follows every change of what the held notes ask for, however it comes:
// a note's own timbre (CC 74 on its member channel) or the "contact" setting.
TEST(BowContact, FollowsTheNotesTimbreAndTheContactSetting)
{
    struct Case
    {
        const char* why;
        bool mpe;
        float newContact; // the "contact" setting after the first 0.2 s
        int timbre;       // CC 74 on the note's channel after 0.2 s, -1 = none
        float expected;
    };
    const Case cases[] = {
        {"a note's timbre moves the bow toward the bridge", true, 0.5f, 127, 1.0f},
        {"and toward the fingerboard", true, 0.5f, 0, 0.0f},
        {"the contact setting moves it for notes without timbre", false, 0.9f, -1, 0.9f},
    };
    for (const Case& c : cases)
    {
        auto p = startupParams();
        p.contact = 0.5f;
        EngineRig rig(48000.0, p);
        const int channel = c.mpe ? 2 : 1;
        rig.send(midi::noteOn(72, 100, channel));
        rig.skip(0.2);
        EXPECT_NEAR(rig.player().currentContact(), 0.5f, 0.01f) << c.why;
        if (c.timbre >= 0) rig.send(midi::cc(74, c.timbre, channel));
        p.contact = c.newContact;
        rig.apply(p);
        rig.skip(0.25); // about eight of the contact's 30 ms time constants
        // A note without timbre leans on the setting by at most 0.08 * c * (1 - c) (its contact jitter).
        EXPECT_NEAR(rig.player().currentContact(), c.expected, 0.01f) << c.why;
    }
}

// A string with no note under the finger sounds its open pitch with the offset the watchdog tunes. After
// "all notes off" the bow leaves an open A over some milliseconds, and while it still moves the watchdog
// goes on retuning the open string, with no note held and no finger kept down.
TEST(OpenString, PitchFollowsTheWatchdogsRetuningWithNoNoteHeld)
{
    auto p = startupParams();
    p.vibratoDepth = 0.0f;     // the open A
    EngineRig rig(96000.0, p); // the engine at the host rate: one step per host sample
    const ViolinPlayer& player = rig.player();
    rig.send(midi::noteOn(69, 100));
    rig.skip(0.5);
    rig.send(midi::cc(123, 0));
    ASSERT_EQ(player.heldNotes().count(), 0);

    int retuned = 0;
    float offset = player.leftHandState().finger(kA).openCents;
    for (int i = 0; i < 4800; ++i) // 50 ms, sample by sample
    {
        rig.skip(1.0 / 96000.0);
        const FingerState& f = player.leftHandState().finger(kA);
        // The open string's pitch as computed from scratch, from its frequency and the offset it had when
        // the sample began (the watchdog retunes after the string's step).
        const float open = std::exp(float(f.logFreq));
        ASSERT_EQ(f.guideHz, open);
        ASSERT_EQ(f.f, open * std::exp2(offset / 1200.0f))
            << "at sample " << i << " after all notes off, offset " << offset;
        if (f.openCents != offset) ++retuned;
        offset = f.openCents;
    }
    EXPECT_GT(retuned, 0) << "the watchdog retuned the open string while no note was held";
}

// ---- Vibrato ----------------------------------------------------------------------------------------

float vibratoSpan(int bowControl, float vibratoDepth, int wheel)
{
    auto p = startupParams();
    p.bowControl = bowControl;
    p.vibratoDepth = vibratoDepth;
    EngineRig rig(48000.0, p);
    rig.send(midi::noteOn(72, 100));
    rig.send(midi::cc(1, wheel));
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        rig.skip(0.005);
        if (i > 100)
        {
            lo = std::min(lo, rig.player().leftHandState().vibratoCents());
            hi = std::max(hi, rig.player().leftHandState().vibratoCents());
        }
    }
    return hi - lo;
}

TEST(Vibrato, DepthFromParameterAndFromTheWheel)
{
    EXPECT_NEAR(vibratoSpan(1, 0.0f, 0), 0.0f, 1e-6f) << "no vibrato";
    EXPECT_GT(vibratoSpan(1, 0.35f, 0), 10.0f) << "the knob's vibrato";
    EXPECT_GT(vibratoSpan(1, 0.0f, 127), 50.0f) << "the wheel adds vibrato";
    EXPECT_NEAR(vibratoSpan(2, 0.0f, 127), 0.0f, 1e-6f) << "not when the wheel drives the bow";
}
} // namespace
} // namespace ostria
