/*
 * Checks the editor's custom look by calling its font and drawing methods directly on bare
 * controls, then reading back font properties and pixels. The fixture keeps JUCE's GUI initialised
 * and one look object alive for each test. draw renders a lambda into a transparent ARGB image,
 * and inkedPixels counts every pixel with any alpha. Button styles are chosen through the "plain"
 * and "pill" component properties. Colours are compared with sameColour within a tolerance, so
 * each case names an expected ARGB value at one chosen pixel.
 */
#include "EditorTestSupport.h"

#include "editor/ViolinLook.h"

#include <cmath>

namespace ostria::testing
{
namespace
{

class LookTest : public ::testing::Test
{
  protected:
    // This must be declared before look. Members are built in order and destroyed in reverse, so
    // the GUI system is already running when the look is built and still running when it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    gui::ViolinLook look;

    // Draws into a transparent image of the given size.
    template <typename Draw> static juce::Image draw(int w, int h, Draw&& drawing)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        drawing(g);
        return image;
    }
    static int inkedPixels(const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt(x, y).getAlpha() > 0;
        return n;
    }
};

TEST_F(LookTest, FontsComeFromTheEmbeddedFaces)
{
    juce::TextButton plain, pill, both, neither;
    // The properties hold the value 0, yet these buttons are still expected to get Inter. The look
    // must therefore react to the property being present, not to a true value.
    plain.getProperties().set("plain", 0);
    pill.getProperties().set("pill", 0);
    both.getProperties().set("plain", 0);
    both.getProperties().set("pill", 0);
    juce::ComboBox box;
    struct Case
    {
        const char* what;
        juce::Font font;
        float height;
    };
    // For a button 30 high, the button font is expected at 12.5 whether it is plain, pill or both.
    // The menu and combo box fonts are expected at 14.
    const Case cases[] = {{"menu", look.getPopupMenuFont(), 14.0f},
                          {"combo box", look.getComboBoxFont(box), 14.0f},
                          {"plain button", look.getTextButtonFont(plain, 30), 12.5f},
                          {"pill button", look.getTextButtonFont(pill, 30), 12.5f},
                          {"plain and pill", look.getTextButtonFont(both, 30), 12.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.font.getTypefaceName(), "Inter");
        EXPECT_EQ(c.font.getTypefaceStyle(), "Regular");
        EXPECT_FLOAT_EQ(c.font.getHeight(), c.height);
    }
    // Other buttons keep the base look's font for their height.
    EXPECT_NE(look.getTextButtonFont(neither, 30).getTypefaceName(), "Inter");

    juce::Label label;
    label.setFont(gui::makeFont(3, 17.0f));
    // A label keeps the font it was given, here face 3 (the Bold weight) at 17. The look does not
    // replace it with one of its own.
    EXPECT_EQ(look.getLabelFont(label), label.getFont());
}

TEST_F(LookTest, ButtonBackgroundsByStyleAndState)
{
    struct Case
    {
        const char* what;
        bool plain, pill, on, over;
        juce::uint32 centre; // 0: nothing drawn at all
    };
    // A button marked both plain and pill draws nothing, even when it is on and under the pointer.
    // A pill alone is tinted amber when on; otherwise it is black, with alpha rising from 0x4c
    // when idle to 0x73 under the pointer.
    const Case cases[] = {{"plain and pill", true, true, true, true, 0},
                          {"pill on", false, true, true, false, 0x3dd8a660},
                          {"pill over", false, true, false, true, 0x73000000},
                          {"pill idle", false, true, false, false, 0x4c000000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::TextButton button;
        button.setSize(120, 30);
        if (c.plain) button.getProperties().set("plain", 0);
        if (c.pill) button.getProperties().set("pill", 0);
        button.setToggleState(c.on, juce::dontSendNotification);
        // The red passed as the background colour appears in none of the expected centres, so the
        // pill's colours come from the look itself.
        const auto image = draw(120, 30,
                                [&](juce::Graphics& g)
                                { look.drawButtonBackground(g, button, juce::Colours::red, c.over, false); });
        if (c.centre == 0)
            EXPECT_EQ(inkedPixels(image), 0);
        else
            EXPECT_TRUE(sameColour(image.getPixelAt(60, 15), c.centre, 3));
    }
}

// A ticked item is amber in SemiBold with a dot at its right edge, an item that is off is at low alpha,
// and an inactive item is never highlighted, even under the pointer.
TEST_F(LookTest, MenuItemColourByTickAndActivity)
{
    struct Case
    {
        bool active, ticked;
        int face;
        juce::uint32 colour;
    };
    const Case cases[] = {{false, true, 2, 0x66d8a660},
                          {false, false, 1, 0x66e9dcc8},
                          {true, true, 2, 0xffd8a660},
                          {true, false, 1, 0xffe9dcc8}};
    const juce::Rectangle<int> area(0, 0, 300, 24);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.active ? "active" : "inactive") + (c.ticked ? ", ticked" : ""));
        const auto image = draw(300, 24,
                                [&](juce::Graphics& g)
                                {
                                    // isHighlighted is passed as true exactly when the item is
                                    // inactive. The transparent pixel checked at (150, 3) below
                                    // therefore shows that an inactive item's highlight is
                                    // suppressed.
                                    look.drawPopupMenuItem(g, area, false, c.active, !c.active, c.ticked,
                                                           false, "Concert", {}, nullptr, nullptr);
                                });
        if (c.ticked)
        {
            // The point (284, 12) sits at mid-height near the right end of the 300-wide row, where
            // the tick's dot is drawn. An unticked row leaves it clear.
            EXPECT_TRUE(sameColour(image.getPixelAt(284, 12), c.colour, 4));
        }
        else
        {
            EXPECT_EQ(image.getPixelAt(284, 12).getAlpha(), 0);
        }
        if (!c.active)
        {
            EXPECT_EQ(image.getPixelAt(150, 3).getAlpha(), 0);
        }
        // The text is expected in face 2 when ticked and face 1 otherwise, at size 14 and in the
        // same colour as the dot. Inactive items use alpha 0x66 instead of 0xff.
        EXPECT_TRUE(showsText(image, {14.0f, 0.0f, 272.0f, 24.0f}, "Concert", c.face, 14.0f, c.colour,
                              juce::Justification::centredLeft, juce::Rectangle<int>(14, 0, 200, 24)));
    }
}

TEST_F(LookTest, SectionHeaderInCapitalsAndATooShortAreaKeepsOnlyItsRule)
{
    const auto image = draw(200, 30,
                            [&](juce::Graphics& g) {
                                // The header is expected as "TONE" in capitals, face 2 at 10.5,
                                // amber at alpha 0xcc, inset 12 from each side.
                                look.drawPopupMenuSectionHeader(g, {0, 0, 200, 30}, "Tone");
                            });
    EXPECT_TRUE(showsText(image, {12.0f, 6.0f, 176.0f, 24.0f}, "TONE", 2, 10.5f, 0xccd8a660,
                          juce::Justification::centredLeft, juce::Rectangle<int>(12, 6, 176, 22)));

    // A header only 4 high has no room for its text: rows 0 to 2 must stay clear, and only the
    // bottom row carries the rule.
    const auto flat = draw(200, 4,
                           [&](juce::Graphics& g) {
                               look.drawPopupMenuSectionHeader(g, {0, 0, 200, 4}, "Tone");
                           });
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(flat.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
    EXPECT_GT(flat.getPixelAt(100, 3).getAlpha(), 0);
}

TEST_F(LookTest, RotaryPointerAndValueArcFollowThePosition)
{
    juce::Slider slider;
    // The start and end angles are symmetric about angle 0, the top, so the arc's top point lies
    // halfway along it: grey at value 0 and amber at value 1.
    const float start = -2.4f, end = 2.4f;
    // 100 x 100: centre (50, 50), m = 96, arc radius 42.24, knob radius 31.68.
    const auto pixelAt = [](const juce::Image& image, float radius, float angle)
    {
        // The pixel that contains the point.
        return image.getPixelAt(int(std::floor(50.0f + radius * std::sin(angle))),
                                int(std::floor(50.0f - radius * std::cos(angle))));
    };
    const auto lowest =
        draw(100, 100,
             [&](juce::Graphics& g) { look.drawRotarySlider(g, 0, 0, 100, 100, 0.0f, start, end, slider); });
    const auto highest =
        draw(100, 100,
             [&](juce::Graphics& g) { look.drawRotarySlider(g, 0, 0, 100, 100, 1.0f, start, end, slider); });
    // The pointer (cream) lies along the value's angle.
    EXPECT_GT(pixelAt(lowest, 17.0f, start).getBrightness(), 0.75f);
    // At value 0 the pointer lies along the start angle, so the same radius at the end angle falls
    // on the dark knob body.
    EXPECT_LT(pixelAt(lowest, 17.0f, end).getBrightness(), 0.4f);
    EXPECT_GT(pixelAt(highest, 17.0f, end).getBrightness(), 0.75f);
    // At the top of the arc: the grey track at the lowest value, amber at the highest.
    EXPECT_TRUE(sameColour(pixelAt(highest, 42.24f, 0.0f), 0xffd8a660, 12));
    EXPECT_FALSE(sameColour(pixelAt(lowest, 42.24f, 0.0f), 0xffd8a660, 40));
}

TEST_F(LookTest, RotarySmallerThanFourPixelsCollapsesToItsCentre)
{
    juce::Slider slider;
    const auto image =
        draw(40, 40,
             [&](juce::Graphics& g) { look.drawRotarySlider(g, 18, 18, 3, 3, 0.5f, -2.4f, 2.4f, slider); });
    // m = 0: the scale dots (diameter 1.1) sit on a circle of radius 3.8 about (20, 20), nothing beyond.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // Each pixel is measured from its centre, hence the 0.5 offsets. A radius of 6 leaves
            // room beyond the 3.8 circle for the dots and their antialiasing, and any ink past it
            // fails.
            if (std::hypot(float(x) + 0.5f - 20.0f, float(y) + 0.5f - 20.0f) > 6.0f)
            {
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
            }
        }
    // Something must still be drawn: a tiny knob collapses to its centre, not to nothing.
    EXPECT_GT(inkedPixels(image), 0);
}

} // namespace
} // namespace ostria::testing
