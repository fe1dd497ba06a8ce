/*
 * Checks how the editor window is sized and placed on a display. A table of cases runs displays,
 * logical sizes, wanted scales and saved positions through gui::fitWindow. Each result is checked
 * against an exact rectangle, for lying inside the display, and for keeping the logical aspect
 * ratio. A fixture then opens a real editor against a 1280x720 screen, so tests can set the saved
 * uiScale and showKeys, open the editor, and read its size, content transform and stored scale
 * after clicks, corner drags and fitInto calls.
 */
#include "EditorFixture.h"
#include "ScreenFit.h"

#include <gtest/gtest.h>

namespace ostria
{
namespace
{
using namespace editortest;

TEST(ScreenFit, AWindowTakesTheLargestScaleThatFitsItsDisplayAndLiesWhollyOnIt)
{
    const juce::BorderSize<int> titleBar(26, 0, 0, 0);
    // The logical sizes with and without the keyboard row differ only in height, 760 against 664.
    const juce::Point<int> withKeys{1000, 760}, withoutKeys{1000, 664};
    struct Case
    {
        const char* what;
        juce::Rectangle<int> display;
        juce::Point<int> logical;
        float wanted;
        std::optional<juce::Point<int>> topLeft;
        juce::Rectangle<int> window;
    };
    // First case worked through: 720 less the 26-pixel title bar leaves 694, so the scale is 694 /
    // 760 and the width is 1000 * 694 / 760 = 913. (1280 - 913) / 2 = 183.5 centres it at 184.
    // Saved places are clamped: 1280 - 913 = 367, and on the second display 3200 - 1000 = 2200 and
    // 1080 - 690 = 390.
    const Case cases[] = {
        {"1280x720 at 1.5: 694 / 760 of the height is left",
         {0, 0, 1280, 720},
         withKeys,
         1.5f,
         std::nullopt,
         {184, 0, 913, 720}},
        {"a saved place off the top left",
         {0, 0, 1280, 720},
         withKeys,
         1.5f,
         juce::Point<int>{-300, -200},
         {0, 0, 913, 720}},
        {"a saved place past the bottom right",
         {0, 0, 1280, 720},
         withKeys,
         1.5f,
         juce::Point<int>{1000, 500},
         {367, 0, 913, 720}},
        {"1920x1080 cannot hold 1.5 with the keyboard row",
         {0, 0, 1920, 1080},
         withKeys,
         1.5f,
         std::nullopt,
         {267, 0, 1387, 1080}},
        {"a large display keeps the chosen scale",
         {0, 0, 2560, 1440},
         withKeys,
         1.5f,
         juce::Point<int>{100, 50},
         {100, 50, 1500, 1166}},
        {"a second display to the right",
         {1280, 0, 1920, 1080},
         withoutKeys,
         1.0f,
         juce::Point<int>{3000, 900},
         {2200, 390, 1000, 690}},
        {"smaller than 0.75 allows", {0, 0, 640, 480}, withKeys, 0.75f, std::nullopt, {22, 0, 597, 480}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto window = gui::fitWindow(c.display, c.logical, titleBar, c.wanted, c.topLeft);
        EXPECT_EQ(window, c.window);
        EXPECT_TRUE(c.display.contains(window));
        // The editor inside keeps the aspect ratio to within a pixel's rounding.
        const auto inner = titleBar.subtractedFrom(window);
        // A tolerance of 0.002 leaves room for rounding width and height to whole pixels.
        EXPECT_NEAR(double(inner.getWidth()) / inner.getHeight(), double(c.logical.x) / c.logical.y, 0.002);
    }
}

struct SmallScreen : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedScreen screen{{0, 0, 1280, 720}};
    std::unique_ptr<OstriaViolinProcessor> processor = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<OstriaViolinEditor> editor;

    // The editor is closed here, while the processor it was built on still exists.
    ~SmallScreen() override { closeEditor(*processor, editor); }
    void open()
    {
        // Any open editor is closed first, so a test can open again after changing the processor's
        // settings.
        closeEditor(*processor, editor);
        editor = std::make_unique<OstriaViolinEditor>(*processor);
    }
};

TEST_F(SmallScreen, TheEditorOpensAtTheLargestScaleThatFitsAndKeepsTheChosenOne)
{
    processor->uiScale = 1.5f;
    processor->showKeys = true;
    open();
    EXPECT_EQ(editor->getWidth(), 947); // 720 / 760 of the logical width
    EXPECT_EQ(editor->getHeight(), 720);
    EXPECT_FLOAT_EQ(editor->getContent().getTransform().mat00, 0.947f);
    // The player's scale stays for a larger screen; the saved state carries it.
    EXPECT_FLOAT_EQ(processor->uiScale.load(), 1.5f);

    // Hiding the keyboard row lets the same scale take more of the width, still within the screen.
    click(editor->getContent().keyboardButton);
    EXPECT_EQ(editor->getHeight(), 720);
    // 1000 * 720 / 664 = 1084.3, which gives 1084.
    EXPECT_EQ(editor->getWidth(), 1084);
}

TEST_F(SmallScreen, DraggingTheCornerStopsAtTheScreensEdge)
{
    processor->uiScale = 0.8f;
    processor->showKeys = true;
    open();
    // At 0.8 the editor is 800 x 608 (760 * 0.8). The oversized drag below stops at the 720
    // height, making the scale 720 / 760 = 0.947.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 800, 608));
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    constrainer->setBoundsForComponent(editor.get(), {0, 0, 3000, 2280}, false, false, true, true);
    EXPECT_LE(editor->getWidth(), 1280);
    EXPECT_LE(editor->getHeight(), 720);
    EXPECT_EQ(editor->getHeight(), 720);
    // What the player dragged to is the new scale.
    EXPECT_NEAR(processor->uiScale.load(), 0.947f, 0.001f);
}

TEST_F(SmallScreen, AWindowsRoomBelowItsTitleBarIsWhatTheEditorFits)
{
    processor->uiScale = 2.0f;
    processor->showKeys = true;
    open();
    editor->fitInto({0, 26, 1280, 694});
    EXPECT_EQ(editor->getWidth(), 913);
    EXPECT_EQ(editor->getHeight(), 694);
    EXPECT_FLOAT_EQ(processor->uiScale.load(), 2.0f);

    // A larger room gives the chosen scale back.
    editor->fitInto({0, 0, 2560, 1600});
    EXPECT_EQ(editor->getBounds().getWidth(), 2000);
    EXPECT_EQ(editor->getHeight(), 1520);
}
} // namespace
} // namespace ostria
