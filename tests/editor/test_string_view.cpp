/*
 * Exercises the view that draws the four strings, the bow's contact point and a status line. Each
 * test builds a view at the editor's size over the fixture's processor. It then either drives the
 * view with mouse presses, drags and double clicks and checks parameter values and the host's
 * begin/set/end gesture events, or calls tick() repeatedly and counts repaints, or renders it and
 * compares pixels. The processor's display fields (string levels, last note, bowed string, bow
 * direction) feed the view's glow, shimmer and status line.
 */
#include "EditorTestSupport.h"

#include "editor/EditorLayout.h"
#include "editor/StringView.h"

namespace ostria::testing
{
namespace
{

// The view as placed in the editor, 434 x 236: strings from x 56, 354 long; contact 0 lies at x 204.68,
// contact 1 at x 388.76; the strings G, D, A, E at y 67.75, 99.25, 130.75, 162.25; "Auto" at y 187..221.
class StringViewTest : public EditorFixture
{
  protected:
    std::unique_ptr<StringView> make()
    {
        auto v = std::make_unique<StringView>(*processor);
        v->setSize(layout::stringView.getWidth(), layout::stringView.getHeight());
        return v;
    }
    // Maps contact 0..1 onto 42 % to 94 % of the 354-pixel string: contact 0 gives 56 + 354 * 0.42
    // = 204.68, and contact 1 gives 56 + 354 * 0.94 = 388.76.
    static float xFor(float contact) { return 56.0f + 354.0f * (0.42f + 0.52f * contact); }
    static constexpr float stringY[4] = {67.75f, 99.25f, 130.75f, 162.25f};
};

TEST_F(StringViewTest, DraggingTheBowSetsContactInOneGesture)
{
    struct Case
    {
        const char* what;
        float downX, dragX;
        bool starts;
        float expected;
    };
    const float before = 0.5f;
    // The last two cases press left of contact 0. At 20 pixels away a drag still starts and clamps
    // to 0; at 40 pixels away nothing starts and contact keeps its earlier value.
    const Case cases[] = {
        {"inside the zone", xFor(0.5f), xFor(0.25f), true, 0.25f},
        {"past the bridge end", xFor(0.5f), 430.0f, true, 1.0f},
        {"past the fingerboard end", xFor(0.5f), 60.0f, true, 0.0f},
        {"just left of the zone", xFor(0.0f) - 20.0f, xFor(0.0f) - 20.0f, true, 0.0f},
        {"more than 30 pixels left of the zone", xFor(0.0f) - 40.0f, xFor(0.8f), false, before},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        set("contact", before);
        auto view = make();
        // Events from setting contact and building the view are cleared, so only the mouse's
        // events are checked.
        host->events.clear();
        Mouse mouse{*view, {}};
        mouse.down({c.downX, 120.0f});
        mouse.drag({c.dragX, 140.0f});
        mouse.up({c.dragX, 140.0f});
        EXPECT_NEAR(get("contact"), c.expected, 1e-4f);
        if (c.starts)
            EXPECT_TRUE(host->oneGesture("contact"));
        else
            EXPECT_TRUE(host->events.empty());
    }
}

TEST_F(StringViewTest, StringButtonsAndAutoSetStringAsCompleteGestures)
{
    auto view = make();
    Mouse mouse{*view, {}};
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        host->events.clear();
        // The buttons sit at x 30, 10 pixels below each string's line, and the k-th sets string to
        // k + 1. The later click at y 200 picks "Auto", which is 0.
        mouse.click({30.0f, stringY[k] + 10.0f});
        EXPECT_EQ(get("string"), float(k + 1));
        EXPECT_EQ(host->events, (std::vector<std::string>{"begin:string", "set:string", "end:string"}));
    }
    host->events.clear();
    mouse.click({30.0f, stringY[3]}); // "E" again: no change
    EXPECT_EQ(get("string"), 4.0f);
    mouse.click({30.0f, 200.0f});
    EXPECT_EQ(get("string"), 0.0f);
    // Counted since the clear above, so neither the repeated E click nor Auto touched contact.
    EXPECT_EQ(host->count("set:contact"), 0);
}

TEST_F(StringViewTest, DoubleClickOnTheBowResetsContactOnly)
{
    set("contact", 0.9f);
    set("string", 2.0f);
    auto view = make();
    host->events.clear();
    Mouse{*view, {}}.doubleClick({xFor(0.9f), 120.0f});
    EXPECT_NEAR(get("contact"), defaultOf("contact"), 1e-6f);
    EXPECT_EQ(get("string"), 2.0f);
    // Begins and ends must balance, so the host is left with no open gesture.
    EXPECT_EQ(host->count("begin:contact"), host->count("end:contact"));
}

TEST_F(StringViewTest, ShimmerRepaintsWhileStringsSoundAndStopsWhenSilent)
{
    auto view = make();
    int repaints = 0;
    countRepaints(*view, repaints);
    for (int i = 0; i < 10; ++i)
        view->tick();
    EXPECT_EQ(repaints, 0); // a silent instrument is never repainted

    processor->display.stringLevels[2].store(0.1f);
    for (int i = 0; i < 10; ++i)
        view->tick();
    // While a string level is above zero, every tick repaints once.
    EXPECT_EQ(repaints, 10);

    processor->display.stringLevels[2].store(0.0f);
    repaints = 0;
    for (int i = 0; i < 100; ++i)
        view->tick();
    // After silence the shimmer fades over several ticks instead of stopping at once; the two
    // bounds check that it both fades and ends.
    EXPECT_GT(repaints, 5);  // the slow fall
    EXPECT_LT(repaints, 60); // and then it stops by itself
    const int settled = repaints;
    view->tick();
    EXPECT_EQ(repaints, settled);
}

TEST_F(StringViewTest, SoundingStringGlowsAndTheStatusNamesNoteStringAndBow)
{
    // Plain strings are 0xd9b8a58c; the bowed string at full level moves to 0xfff0c987, the others show
    // at most 30 % of their level. Sampled right of the fingerboard, left of the bow.
    const auto stringPixel = [](const juce::Image& image, int k)
    { return image.getPixelAt(250, int(stringY[k])); };
    const juce::Rectangle<float> statusArea{277.0f, 14.0f, 139.0f, 18.0f};
    {
        auto view = make();
        const auto image = render(*view);
        for (int k = 0; k < 3; ++k) // (the E string is thinner than a pixel row)
            EXPECT_TRUE(sameColour(stringPixel(image, k), 0xd9b8a58c)) << k;
        EXPECT_TRUE(showsText(image, statusArea, "", 1, 11.0f, 0)); // no status line
    }

    processor->display.lastNote.store(69);
    processor->display.bowedString.store(2);
    processor->display.bowDirection.store(1.0f);
    for (auto& level : processor->display.stringLevels)
        level.store(0.5f);
    auto view = make();
    for (int i = 0; i < 20; ++i)
        view->tick();
    const auto image = render(*view);
    const auto bowed = stringPixel(image, 2);
    const auto other = stringPixel(image, 0);
    EXPECT_GT(bowed.getGreen(), juce::Colour(0xd9b8a58c).getGreen() + 20);
    EXPECT_GT(bowed.getBrightness(), other.getBrightness());

    juce::AttributedString status;
    // The expected status has the note name in one font and colour, then the string and bow
    // direction in another. It is drawn into the same area, so the images can be compared pixel
    // for pixel.
    status.append("A4", gui::makeFont(2, 12.0f), juce::Colour(0xffd8a660));
    status.append(juce::String::fromUTF8("  A string \xc2\xb7 up bow"), gui::makeFont(1, 11.0f),
                  juce::Colour(0xff9c8a74));
    status.setJustification(juce::Justification::centredRight);
    status.setWordWrap(juce::AttributedString::none);
    juce::Image expected(juce::Image::ARGB, 434, 236, true);
    {
        juce::Graphics g(expected);
        status.draw(g, statusArea);
    }
    int differing = 0, ink = 0;
    for (int y = 14; y < 32; ++y)
        for (int x = 277; x < 416; ++x)
        {
            differing += image.getPixelAt(x, y) != expected.getPixelAt(x, y);
            ink += expected.getPixelAt(x, y).getAlpha() > 0;
        }
    // More than 50 inked pixels shows the expected image holds text, so zero differences cannot
    // come from two blank areas.
    EXPECT_GT(ink, 50);
    EXPECT_EQ(differing, 0);
}

TEST(NoteNames, SharpsAndMiddleCAsC4)
{
    // 69 is A4 and 60 is C4, so the octave is note / 12 - 1: 0 gives C-1 and 127 gives G9.
    EXPECT_EQ(StringView::noteName(69), "A4");
    EXPECT_EQ(StringView::noteName(60), "C4");
    EXPECT_EQ(StringView::noteName(61), "C#4");
    EXPECT_EQ(StringView::noteName(55), "G3");
    EXPECT_EQ(StringView::noteName(0), "C-1");
    EXPECT_EQ(StringView::noteName(127), "G9");
}

} // namespace
} // namespace ostria::testing
