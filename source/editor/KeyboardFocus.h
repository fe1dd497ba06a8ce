#pragma once

#include "ComputerKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostria
{

// Releases every held note when a key-up could no longer reach the editor: when its window moves, the
// application goes to the background, or a pop-up menu or dialog comes in front of it (the framework
// then hands every key to that pop-up); and once more when it goes.
// It looks on the editor's display tick (lookNow()) and right after a click: a click in the editor may
// open a pop-up. Only while a pop-up is in front does it listen to clicks anywhere in the application
// (the click that closes it may fall in the pop-up): an application-wide mouse listener keeps the
// framework asking the X server for the pointer ten times a second.
class HeldNotesGuard : private juce::MouseListener, private juce::AsyncUpdater
{
  public:
    HeldNotesGuard(juce::Component& content, juce::MidiKeyboardState& state, ComputerKeyboard& keys);
    ~HeldNotesGuard() override;

    // Looks at the window's position, the foreground and the pop-ups now.
    void lookNow();

    // A click anywhere in the application may have opened or closed a pop-up: looks once the click's own
    // work (which may open the pop-up asynchronously) is done.
    void clicked();
    // Whether the last click in the application was less than a second ago.
    bool clickedJustNow() const;
    // Whether it hears clicks outside the editor too (while a pop-up is in front).
    bool listensEverywhere() const { return listeningEverywhere; }

    std::function<bool()> isForeground = [] { return juce::Process::isForegroundProcess(); };
    std::function<double()> nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // Told when a pop-up comes in front of the content (true) and when none is left (false).
    std::function<void(bool popupInFront)> onPopupChanged;

  private:
    void release();
    void listenEverywhere(bool everywhere);
    void mouseDown(const juce::MouseEvent&) override { clicked(); }
    void mouseUp(const juce::MouseEvent&) override { clicked(); }
    void handleAsyncUpdate() override { lookNow(); }

    juce::Component* content;
    juce::MidiKeyboardState* keyboardState;
    ComputerKeyboard* computerKeyboard;
    juce::Point<int> lastScreenPosition;
    bool wasForeground;
    bool wasBlocked = false;
    bool listeningEverywhere = false;
    double lastClickMs = -1.0e9;
};

// Keeps the keyboard focus on the editor content in the standalone, so the letter keys go on playing
// after a control was clicked or a pop-up closed. Inside a plug-in the keys belong to the host: nothing
// asks for focus.
class EditorKeyboardFocus : public juce::MouseListener
{
  public:
    explicit EditorKeyboardFocus(juce::Component& content);
    ~EditorKeyboardFocus() override;

    void configure(bool isStandalone);
    void mouseDown(const juce::MouseEvent& e) override;

    // A pop-up came in front: remembers where the focus was inside the content.
    void popupOpened();
    // The last pop-up went: gives the focus back to where it was (the content itself when that is gone),
    // when a click in the application closed it or the application is still in the foreground (not when
    // the player has moved to another application meanwhile).
    void popupClosed(bool closedByClickHere);

    std::function<bool()> isForeground = [] { return juce::Process::isForegroundProcess(); };

  private:
    juce::Component* content;
    juce::Component::SafePointer<juce::Component> focusBeforePopup;
    bool listening = false;
};

} // namespace ostria
