#include "EditorTestSupport.h"

#include "editor/EditorLayout.h"
#include "editor/ModControl.h"

namespace ostria::testing
{
namespace
{

// The control as placed in the editor, 124 x 236: travel L = 104, the wheel's bottom at y 156, the
// switch from y 190 to 218 with PRESS left of x 56 and VIBRATO right of it.
class ModControlTest : public EditorFixture
{
  protected:
    std::unique_ptr<ModControl> make()
    {
        auto c = std::make_unique<ModControl>(*processor);
        c->setSize(layout::modControl.getWidth(), layout::modControl.getHeight());
        return c;
    }
    const juce::Point<float> onBow{40.0f, 120.0f};
    const juce::Point<float> press{30.0f, 204.0f};
    const juce::Point<float> vibrato{90.0f, 204.0f};
};

TEST_F(ModControlTest, DragMovesTheModWheelInOneGestureWithoutSpringBack)
{
    auto control = make();
    Mouse mouse{*control, {}};
    mouse.down(onBow);
    mouse.drag(onBow.translated(0.0f, -52.0f));
    mouse.drag(onBow.translated(0.0f, -78.0f));
    mouse.up(onBow.translated(0.0f, -78.0f));
    EXPECT_NEAR(get("mod_wheel"), 0.75f, 1e-4f);
    EXPECT_TRUE(host->oneGesture("mod_wheel"));
    EXPECT_EQ(host->count("set:mod_wheel"), 2);

    // Beyond the ends it clamps.
    mouse.down(onBow);
    mouse.drag(onBow.translated(0.0f, 500.0f));
    mouse.up(onBow.translated(0.0f, 500.0f));
    EXPECT_EQ(get("mod_wheel"), 0.0f);
}

TEST_F(ModControlTest, SwitchSetsBowControlAndRemembersTheOtherChoice)
{
    struct Case
    {
        float before;
        juce::Point<float> at;
        float after;
    };
    // VIBRATO returns to the last choice seen that was neither 2 nor 6: 3 here, else 0 when none was seen.
    const Case cases[] = {{3.0f, {30.0f, 204.0f}, 6.0f},
                          {2.0f, {30.0f, 204.0f}, 6.0f},
                          {2.0f, {90.0f, 204.0f}, 0.0f},
                          {0.0f, {90.0f, 204.0f}, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.before) + " -> " + juce::String(c.after));
        set("bow_control", c.before);
        auto control = make();
        control->tick();
        host->events.clear();
        Mouse{*control, {}}.click(c.at);
        EXPECT_EQ(get("bow_control"), c.after);
        if (c.after != c.before)
        {
            EXPECT_EQ(host->events,
                      (std::vector<std::string>{"begin:bow_control", "set:bow_control", "end:bow_control"}));
        }
    }

    // PRESS and back: the choice in force before PRESS returns.
    set("bow_control", 4.0f);
    auto control = make();
    control->tick();
    Mouse mouse{*control, {}};
    mouse.click(press);
    control->tick();
    EXPECT_EQ(get("bow_control"), 6.0f);
    mouse.click(vibrato);
    EXPECT_EQ(get("bow_control"), 4.0f);
}

TEST_F(ModControlTest, TitleFollowsBowControlFromAnywhere)
{
    struct Case
    {
        float bowControl;
        const char* title;
    };
    const Case cases[] = {{0.0f, "V I B R A T O"},
                          {2.0f, "D Y N A M I C S"},
                          {6.0f, "P R E S S U R E"},
                          {5.0f, "V I B R A T O"}};
    auto control = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        set("bow_control", c.bowControl); // as from the settings page or a host
        control->tick();
        EXPECT_TRUE(showsText(render(*control), {0.0f, 14.0f, 124.0f, 18.0f}, c.title, 1, 11.0f, 0xe0e9dcc8));
    }
    // A click on the switch shows the new title at once, before any tick.
    Mouse{*control, {}}.click(press);
    EXPECT_TRUE(
        showsText(render(*control), {0.0f, 14.0f, 124.0f, 18.0f}, "P R E S S U R E", 1, 11.0f, 0xe0e9dcc8));
}

TEST_F(ModControlTest, DoubleClickResetsTheWheelButNotOnTheSwitch)
{
    set("mod_wheel", 0.5f);
    processor->display.wheelDisplay[0].store(0.5f);
    set("bow_control", 0.0f);
    auto control = make();
    control->tick();
    host->events.clear();

    Mouse mouse{*control, {}};
    mouse.doubleClick(press); // two clicks on the switch: the switch only
    EXPECT_EQ(get("bow_control"), 6.0f);
    EXPECT_EQ(get("mod_wheel"), 0.5f);
    EXPECT_EQ(host->count("begin:mod_wheel"), 0);

    mouse.doubleClick(onBow);
    EXPECT_EQ(get("mod_wheel"), 0.0f);
    EXPECT_EQ(control->shownValue(), 0.0f);
    EXPECT_EQ(host->count("set:mod_wheel"), 1);
    EXPECT_EQ(host->count("begin:mod_wheel"), host->count("end:mod_wheel"));

    // Below the bow, beside the switch, a press starts nothing.
    host->events.clear();
    mouse.down({5.0f, 200.0f});
    mouse.drag({5.0f, 100.0f});
    mouse.up({5.0f, 100.0f});
    EXPECT_TRUE(host->events.empty());
}

TEST_F(ModControlTest, TrailKeepsRepaintingUntilItSettlesThenStops)
{
    auto control = make();
    int repaints = 0;
    countRepaints(*control, repaints);
    for (int i = 0; i < 60; ++i)
        control->tick(); // settle after construction
    repaints = 0;
    for (int i = 0; i < 20; ++i)
        control->tick();
    EXPECT_EQ(repaints, 0);

    processor->display.wheelDisplay[0].store(0.6f); // one move of a hardware wheel, then stillness
    int lastRepaintTick = -1, repaintingTicks = 0;
    for (int tick = 0; tick < 120; ++tick)
    {
        const int before = repaints;
        control->tick();
        if (repaints > before) lastRepaintTick = tick, ++repaintingTicks;
    }
    // The trail of 48 ticks (1.6 s) settles, and then nothing repaints.
    EXPECT_GE(lastRepaintTick, 46);
    EXPECT_LE(lastRepaintTick, 48);
    EXPECT_EQ(repaintingTicks, lastRepaintTick + 1);
}

TEST_F(ModControlTest, ScaleHighlightsTheWordNearestTheValue)
{
    struct Case
    {
        float value;
        bool stillLit, someLit;
    };
    // Words (bottom to top) for vibrato: "still", "", "some", "", "wide". 0.12 is nearest index 0, 0.13
    // nearest index 1 (an empty word), 0.5 index 2.
    const Case cases[] = {{0.12f, true, false}, {0.13f, false, false}, {0.5f, false, true}};
    set("bow_control", 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        processor->display.wheelDisplay[0].store(c.value);
        auto control = make();
        control->tick();
        const auto image = render(*control);
        const float cx = 62.0f, yb = 156.0f, L = 104.0f;
        const auto word = [&](const char* text, int index, bool lit)
        {
            return showsText(image, {cx + 8.0f, yb - float(index) * L / 4.0f - 7.0f, 40.0f, 14.0f}, text,
                             lit ? 2 : 1, 11.0f, lit ? 0xffd8a660 : 0xff9c8a74,
                             juce::Justification::centredLeft);
        };
        EXPECT_TRUE(word("still", 0, c.stillLit));
        EXPECT_TRUE(word("some", 2, c.someLit));
    }
}

} // namespace
} // namespace ostria::testing
