/*
 * Checks the pitch and modulation wheels: a drag sets the value from the pixel distance to the
 * drag start, clamped to the parameter's span, and reaches the host as one begin, sets, end
 * gesture. On release the pitch wheel springs back to 0 inside that same gesture while the mod
 * wheel keeps its value, and a double-click sets 0. Between drags, tick copies the processor's
 * published wheel position into what the wheel shows and repaints only when that or its caption
 * changed.
 */
#include "EditorTestSupport.h"

#include "editor/EditorLayout.h"
#include "editor/Faces.h"
#include "editor/Wheel.h"

namespace ostria::testing
{
namespace
{

// A wheel 48 x 78 as in the editor: travel T = 78 - 2 - 24 = 52 pixels, a full sweep is 104 pixels.
class WheelTest : public EditorFixture
{
  protected:
    // Builds a wheel at the size the editor layout gives it, so the 52-pixel travel holds.
    std::unique_ptr<Wheel> make(bool pitch)
    {
        auto w = std::make_unique<Wheel>(*processor, pitch ? "pitch_bend" : "mod_wheel", pitch);
        const auto& place = pitch ? layout::pitchWheel : layout::modulationWheel;
        w->setSize(place.getWidth(), place.getHeight());
        return w;
    }
    // The grab point, centred across the 48-pixel width.
    const juce::Point<float> middle{24.0f, 30.0f};
};

// Pitch spans −1 to 1 over the 104-pixel sweep, 2/104 per pixel: 26 pixels up reads +0.5 and 13
// down −0.25.
TEST_F(WheelTest, PitchDragIsOneGestureAndSpringsBackOnRelease)
{
    auto wheel = make(true);
    Mouse mouse{*wheel, {}};
    mouse.down(middle);
    mouse.drag(middle.translated(0.0f, -26.0f)); // a quarter sweep up: +0.5
    EXPECT_NEAR(get("pitch_bend"), 0.5f, 1e-4f);
    mouse.drag(middle.translated(0.0f, 13.0f)); // from the drag start, not accumulated: -0.25
    EXPECT_NEAR(get("pitch_bend"), -0.25f, 1e-4f);
    EXPECT_NEAR(wheel->shownValue(), -0.25f, 1e-4f);
    mouse.up(middle.translated(0.0f, 13.0f));

    // Release brings the value back to exactly 0, in the parameter and on screen alike.
    EXPECT_EQ(get("pitch_bend"), 0.0f);
    EXPECT_EQ(wheel->shownValue(), 0.0f);
    EXPECT_TRUE(host->oneGesture("pitch_bend"));
    // Three sets: the two drags and the spring back to 0.
    EXPECT_EQ(host->count("set:pitch_bend"), 3);
    EXPECT_EQ(host->events.back(), "end:pitch_bend"); // the return to 0 is part of the gesture
}

// Mod spans 0 to 1 over the same sweep: 78 pixels up is 78/104 = 0.75.
TEST_F(WheelTest, ModWheelKeepsItsValueOnRelease)
{
    auto wheel = make(false);
    Mouse mouse{*wheel, {}};
    mouse.down(middle);
    mouse.drag(middle.translated(0.0f, -78.0f)); // three quarters of the full 104-pixel sweep
    mouse.up(middle.translated(0.0f, -78.0f));
    EXPECT_NEAR(get("mod_wheel"), 0.75f, 1e-4f);
    EXPECT_TRUE(host->oneGesture("mod_wheel"));
}

TEST_F(WheelTest, DragsBeyondTheEndsClampAndTurnBackAtOnce)
{
    struct Case
    {
        bool pitch;
        float dy, expected;
    };
    const Case cases[] = {
        {true, -1000.0f, 1.0f}, {true, 1000.0f, -1.0f}, {false, -1000.0f, 1.0f}, {false, 1000.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.pitch ? "pitch " : "mod ") + juce::String(c.dy));
        auto wheel = make(c.pitch);
        Mouse mouse{*wheel, {}};
        mouse.down(middle);
        mouse.drag(middle.translated(0.0f, c.dy));
        EXPECT_NEAR(get(c.pitch ? "pitch_bend" : "mod_wheel"), c.expected, 1e-5f);
        // Coming back 10 pixels towards the start moves at once only when the clamp was not hit in the
        // opposite sense: the value is computed from the drag start.
        mouse.drag(middle.translated(0.0f, -c.dy * 0.01f));
        const float travel = 52.0f, span = c.pitch ? 2.0f : 1.0f;
        // The return point lies 1 % of dy past the start on the other side: after −1000 on pitch
        // that is 10 pixels down, −10 · 2/104 ≈ −0.192 at once; for mod the same point clamps to
        // 0.
        const float back = std::clamp(c.dy * 0.01f * span / (2.0f * travel), c.pitch ? -1.0f : 0.0f, 1.0f);
        EXPECT_NEAR(get(c.pitch ? "pitch_bend" : "mod_wheel"), back, 1e-4f);
        mouse.up(middle);
    }
}

TEST_F(WheelTest, DoubleClickSetsZeroInOneGesture)
{
    for (const bool pitch : {true, false})
    {
        SCOPED_TRACE(pitch ? "pitch" : "mod");
        const char* id = pitch ? "pitch_bend" : "mod_wheel";
        set(id, 0.6f);
        // Slot 1 holds the pitch wheel's published position and slot 0 the mod wheel's; seeding it
        // makes the wheel show 0.6 before the double-click, so the zeroing shows on screen too.
        processor->display.wheelDisplay[pitch ? 1 : 0].store(0.6f);
        auto wheel = make(pitch);
        host->events.clear();
        Mouse mouse{*wheel, {}};
        mouse.doubleClick(middle);
        EXPECT_EQ(get(id), 0.0f);
        EXPECT_EQ(wheel->shownValue(), 0.0f);
        // Each click is a gesture of its own; the value changed in the second only.
        EXPECT_EQ(host->count("begin:" + std::string(id)), 2);
        EXPECT_EQ(host->count("end:" + std::string(id)), 2);
        EXPECT_EQ(host->count("set:" + std::string(id)), 1);
    }
}

// Calls mouseDoubleClick with no press before it and a click count of 2; the wheel must still open
// and close the gesture itself.
TEST_F(WheelTest, DoubleClickWithoutAPressIsACompleteGesture)
{
    set("mod_wheel", 0.4f);
    auto wheel = make(false);
    host->events.clear();
    wheel->mouseDoubleClick(Mouse{*wheel, middle}.event(middle, 2));
    EXPECT_EQ(get("mod_wheel"), 0.0f);
    EXPECT_EQ(host->events, (std::vector<std::string>{"begin:mod_wheel", "set:mod_wheel", "end:mod_wheel"}));
}

TEST_F(WheelTest, FollowsThePublishedPositionOnlyWhileNotDragged)
{
    auto wheel = make(true);
    processor->display.wheelDisplay[1].store(-0.7f); // a hardware wheel moved
    // Not being dragged, the wheel takes the published −0.7 on tick.
    wheel->tick();
    EXPECT_EQ(wheel->shownValue(), -0.7f);

    Mouse mouse{*wheel, {}};
    mouse.down(middle);
    mouse.drag(middle.translated(0.0f, -13.0f)); // -0.7 + 0.25
    processor->display.wheelDisplay[1].store(0.9f);
    // While dragged, tick ignores the published 0.9 and keeps −0.45.
    wheel->tick();
    EXPECT_NEAR(wheel->shownValue(), -0.45f, 1e-4f);
    mouse.up(middle);
}

// The first tick may repaint, so the count is reset after it; afterwards a tick repaints only when
// the position or the bow_control caption changed.
TEST_F(WheelTest, RepaintsOnlyWhenWhatItShowsChanged)
{
    auto wheel = make(false);
    int repaints = 0;
    countRepaints(*wheel, repaints);
    wheel->tick(); // first tick: "bow_control" seen for the first time
    repaints = 0;
    for (int i = 0; i < 10; ++i)
        wheel->tick();
    EXPECT_EQ(repaints, 0);

    processor->display.wheelDisplay[0].store(0.3f);
    wheel->tick();
    EXPECT_EQ(repaints, 1);
    set("bow_control", 6.0f); // the caption changes even though the wheel did not move
    wheel->tick();
    EXPECT_GE(repaints, 2);
    const int before = repaints;
    wheel->tick();
    EXPECT_EQ(repaints, before);
}

// The pitch caption is value times bend_range in signed semitones to one decimal, 0.0245 · 2 =
// 0.049 rounding to "0 st"; the mod caption follows bow_control, reading VIBRATO at 0 and 3, BOW
// at 2 and PRESSURE at 6.
TEST_F(WheelTest, CaptionsTellTheBendInSemitonesAndWhatTheModWheelDoes)
{
    struct Case
    {
        bool pitch;
        float value, range, bowControl;
        const char* text;
    };
    // A bend of at most 0.049 semitone reads "0 st".
    const Case cases[] = {{true, 0.0f, 2.0f, 0.0f, "0 st"},      {true, 1.0f, 2.0f, 0.0f, "+2.0 st"},
                          {true, -0.25f, 2.0f, 0.0f, "-0.5 st"}, {true, 0.0245f, 2.0f, 0.0f, "0 st"},
                          {true, -0.0245f, 2.0f, 0.0f, "0 st"},  {true, 0.5f, 12.0f, 0.0f, "+6.0 st"},
                          {false, 0.3f, 2.0f, 0.0f, "VIBRATO"},  {false, 0.3f, 2.0f, 2.0f, "BOW"},
                          {false, 0.3f, 2.0f, 6.0f, "PRESSURE"}, {false, 0.3f, 2.0f, 3.0f, "VIBRATO"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        set("bend_range", c.range);
        set("bow_control", c.bowControl);
        processor->display.wheelDisplay[c.pitch ? 1 : 0].store(c.value);
        auto wheel = make(c.pitch);
        const auto image = render(*wheel);
        const int yb = layout::wheel::wellBottom(wheel->getHeight());
        // Height 78 puts the well's bottom at 2 + 52, the travel the drag tests assume.
        ASSERT_EQ(yb, 2 + 52);
        EXPECT_TRUE(showsText(image, layout::wheel::setting(yb, 48).toFloat(), c.text, 1, 9.0f, 0xff9c8a74));
        EXPECT_TRUE(showsText(image, layout::wheel::name(yb, 48).toFloat(), c.pitch ? "PITCH" : "MOD", 2,
                              10.5f, c.pitch ? 0xff9c8a74 : 0xffd8a660));
    }
}

} // namespace
} // namespace ostria::testing
