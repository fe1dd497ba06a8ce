#include "EditorFixture.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace ostria
{
namespace
{
using namespace editortest;

// A desktop window with no display that takes the keyboard focus as a real one does, and loses it to
// another window (as when the player clicks an item of a pop-up menu, which is a window of its own).
struct FocusPeer : testing::HeadlessPeer
{
    using HeadlessPeer::HeadlessPeer;
    bool focused = false;
    bool isFocused() const override { return focused; }
    void grabFocus() override { focused = true; }
    void loseFocus()
    {
        focused = false;
        handleFocusLoss();
    }
};

struct Window : juce::Component
{
    juce::ComponentPeer* createNewPeer(int, void*) override { return new FocusPeer(*this); }
    FocusPeer& peer() { return *static_cast<FocusPeer*>(getPeer()); }
};

// A standalone editor on screen in a focusable window, playing into a running processor, with a pop-up
// that can come in front of it.
struct Popups : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<OstriaViolinProcessor> processor = makeProcessor();
    std::unique_ptr<OstriaViolinEditor> editor;
    Window window;
    testing::OnScreen<juce::Component> popup;
    std::set<int> down;
    double clockMs = 1000.0;

    Popups()
    {
        processor->setPlayConfigDetails(0, 2, 48000.0, 256);
        processor->prepareToPlay(48000.0, 256);
        editor = std::make_unique<OstriaViolinEditor>(*processor);
        testing::ensureHeadlessScreen();
        window.setBounds(0, 0, editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible(*editor);
        window.setVisible(true);
        window.addToDesktop(0);
        auto& c = content();
        c.computerKeyboard.isKeyDown = [this](int k) { return down.count(k) > 0; };
        c.computerKeyboard.currentModifiers = [] { return juce::ModifierKeys(); };
        c.computerKeyboard.nowMs = [this] { return clockMs; };
        c.heldNotesGuard.isForeground = [] { return true; };
        c.keyboardFocus.isForeground = [] { return true; };
        c.heldNotesGuard.lookNow(); // takes the window's position as it is now
        c.grabKeyboardFocus();
        popup.setSize(100, 100);
    }
    ~Popups() override
    {
        popup.exitModalState(0);
        closeEditor(*processor, editor);
    }

    EditorContent& content() { return editor->getContent(); }
    void block()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }
    void press(char key)
    {
        down.insert(key);
        content().keyStateChanged(true);
        block();
    }
    // Every key up for good (past the auto-repeat window).
    void letGoAll()
    {
        down.clear();
        content().keyStateChanged(false);
        clockMs += 10.0;
        content().computerKeyboard.stopReleasedNotes();
    }
    bool held(int note) const { return processor->display.isHeld(note); }
    bool anyHeld() const
    {
        return processor->display.heldNoteBits[0].load() != 0 ||
               processor->display.heldNoteBits[1].load() != 0;
    }
    void openPopup()
    {
        popup.show();
        popup.enterModalState(false); // as a pop-up menu does: the focus stays where it was
    }
    void closePopup()
    {
        popup.exitModalState(0);
        popup.removeFromDesktop();
    }
};

TEST_F(Popups, APopupInFrontEndsHeldKeysAndTheyWaitForANewPress)
{
    ASSERT_TRUE(content().hasKeyboardFocus(false));
    press('a');
    press('d');
    ASSERT_TRUE(held(60) && held(64));

    openPopup();
    ASSERT_TRUE(content().hasKeyboardFocus(false)) << "the framework's menus leave the focus where it is";
    content().heldNotesGuard.lookNow();
    block();
    EXPECT_FALSE(anyHeld()) << "no key-up can reach the editor while the pop-up is in front";

    closePopup();
    content().heldNotesGuard.lookNow();
    EXPECT_FALSE(content().keyStateChanged(true)) << "keys still down wait to be pressed again";
    letGoAll();
    press('a');
    EXPECT_TRUE(held(60));
}

// A key let go while a pop-up or another window had the keys was never seen by the editor: its next
// press plays all the same.
TEST_F(Popups, AKeyLetGoWhereTheEditorCouldNotSeeItPlaysAtItsNextPress)
{
    const std::pair<const char*, std::function<void()>> elsewhere[] = {
        {"pop-up",
         [this]
         {
             openPopup();
             content().heldNotesGuard.lookNow();
         }},
        {"other window", [this] { window.peer().loseFocus(); }},
    };
    const std::pair<const char*, std::function<void()>> back[] = {
        {"pop-up",
         [this]
         {
             closePopup();
             content().heldNotesGuard.lookNow();
         }},
        {"other window", [this] { content().grabKeyboardFocus(); }},
    };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(elsewhere[i].first);
        press('a');
        elsewhere[i].second();
        block();
        ASSERT_FALSE(anyHeld());
        down.clear(); // let go where the editor cannot see it
        back[i].second();
        ASSERT_TRUE(content().hasKeyboardFocus(false));
        press('a');
        EXPECT_TRUE(held(60));
        letGoAll();
        block();
    }
}

// Choosing an item: the click on the menu's own window takes the focus from the editor's window; when
// the menu has gone, the keys play again without a click on the editor.
TEST_F(Popups, FocusComesBackWhenThePopupCloses)
{
    openPopup();
    content().heldNotesGuard.lookNow();
    window.peer().loseFocus();
    ASSERT_FALSE(content().hasKeyboardFocus(false));

    closePopup();
    content().heldNotesGuard.lookNow();
    EXPECT_TRUE(content().hasKeyboardFocus(false));
    press('a');
    EXPECT_TRUE(held(60));
}

// When the click on the menu item leaves the framework counting the application as in the background,
// the focus comes back all the same; when the player went to another application (no click here), not.
TEST_F(Popups, FocusComesBackAfterAClickHereButNotToAnotherApplication)
{
    auto& guard = content().heldNotesGuard;
    guard.nowMs = [this] { return clockMs; };
    content().keyboardFocus.isForeground = [] { return false; };
    guard.isForeground = [] { return false; };
    for (const bool clickHere : {true, false})
    {
        SCOPED_TRACE(clickHere ? "click on the menu" : "another application");
        content().grabKeyboardFocus();
        guard.lookNow();
        openPopup();
        guard.lookNow();
        window.peer().loseFocus();
        clockMs += 2000.0;
        if (clickHere) guard.clicked();
        clockMs += 300.0;
        closePopup();
        guard.lookNow();
        EXPECT_EQ(content().hasKeyboardFocus(false), clickHere);
    }
}

// What the editor listens to at rest. An application-wide mouse listener keeps the framework asking
// for the pointer ten times a second: the guard hears clicks in the editor without one, and listens to
// the whole application only while a pop-up is in front (the click that closes it falls in the pop-up).
bool pointerPolled()
{
    return ((juce::Timer&)juce::Desktop::getInstance()).isTimerRunning();
}

TEST_F(Popups, OnlyAPopupInFrontMakesTheGuardListenToTheWholeApplication)
{
    auto& guard = content().heldNotesGuard;
    guard.nowMs = [this] { return clockMs; };
    EXPECT_FALSE(guard.listensEverywhere());
    EXPECT_FALSE(pointerPolled());

    clockMs += 5000.0;
    ASSERT_FALSE(guard.clickedJustNow());
    const auto at =
        window.getLocalPoint(&content(), juce::Point<int>(3, 3)); // a corner where no control lies
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    window.peer().handleMouseEvent(mouse, at.toFloat(), juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f,
                                   1);
    window.peer().handleMouseEvent(mouse, at.toFloat(), juce::ModifierKeys(), 1.0f, 0.0f, 2);
    EXPECT_TRUE(guard.clickedJustNow()) << "a click in the editor";

    openPopup();
    guard.lookNow();
    EXPECT_TRUE(guard.listensEverywhere());
    EXPECT_TRUE(pointerPolled());
    closePopup();
    guard.lookNow();
    EXPECT_FALSE(guard.listensEverywhere());
    EXPECT_FALSE(pointerPolled());
}

// The tips window keeps no timer of its own: the display tick moves the tip along, and a wheel turned
// over the editor takes it away on the next tick.
TEST_F(Popups, TheTipsFollowThePointerOnTheDisplayTick)
{
    auto& tips = content().tooltipWindow;
    EXPECT_FALSE(((juce::Timer&)tips).isTimerRunning());
    auto& button = content().presetButton;
    ASSERT_TRUE(button.isShowing());
    const auto at = window.getLocalPoint(&button, button.getLocalBounds().getCentre()).toFloat();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    window.peer().handleMouseEvent(mouse, at, juce::ModifierKeys(), 1.0f, 0.0f, 3);
    const auto tick = [this]
    {
        for (int i = 0; i < EditorContent::ticksPerTipPoll; ++i)
            content().tickDisplays();
    };
    tips.displayTip(window.localPointToGlobal(at).roundToInt(), button.getTooltip());
    tick();
    ASSERT_TRUE(tips.isVisible()) << "nothing took it away";

    window.peer().handleMouseWheel(mouse, at, 4, juce::MouseWheelDetails{0.0f, 0.25f, false, false, false});
    EXPECT_TRUE(tips.isVisible()) << "until the next tick";
    tick();
    EXPECT_FALSE(tips.isVisible());
}

TEST_F(Popups, APlugInNeitherTakesTheFocusBack)
{
    closeEditor(*processor, editor);
    processor = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    editor = std::make_unique<OstriaViolinEditor>(*processor);
    window.addAndMakeVisible(*editor);
    content().keyboardFocus.isForeground = [] { return true; };
    content().heldNotesGuard.lookNow();
    openPopup();
    content().heldNotesGuard.lookNow();
    closePopup();
    content().heldNotesGuard.lookNow();
    EXPECT_FALSE(content().hasKeyboardFocus(false));
}

// One action ends everything that sounds: computer keys, notes held with the mouse, and notes the
// processor holds from MIDI input.
TEST_F(Popups, AllNotesOffEndsEverySoundingNote)
{
    const std::pair<const char*, std::function<void(EditorContent&)>> ways[] = {
        {"button", [](EditorContent& c) { click(c.allNotesOffButton); }},
        {"Escape",
         [](EditorContent& c) { EXPECT_TRUE(c.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); }},
    };
    for (const auto& [name, way] : ways)
    {
        SCOPED_TRACE(name);
        press('a');
        content().keyboardState.noteOn(1, 79, 0.8f);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 50, juce::uint8(100)), 0);
        processor->processBlock(buffer, midi);
        ASSERT_TRUE(held(60) && held(79) && held(50));

        way(content());
        block();
        EXPECT_FALSE(anyHeld());
        EXPECT_EQ(content().computerKeyboard.heldNote(0), -1);
        EXPECT_FALSE(content().keyStateChanged(true)) << "a, still down, waits to be pressed again";
        letGoAll();

        // The request is used up: the next notes play.
        press('d');
        block();
        EXPECT_TRUE(held(64));
        letGoAll();
        content().allNotesOff();
        block();
    }
}

} // namespace
} // namespace ostria
