#pragma once

#include "ComputerKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria
{

// Releases every held note when the editor's window moves or the application goes to the background
// (a key-up would then never arrive), and once more when it goes.
class HeldNotesGuard : private juce::Timer
{
  public:
    HeldNotesGuard(juce::Component& content, juce::MidiKeyboardState& state, ComputerKeyboard& keys);
    ~HeldNotesGuard() override;

    void timerCallback() override;

    std::function<bool()> isForeground = [] { return juce::Process::isForegroundProcess(); };

  private:
    void release();

    juce::Component* content;
    juce::MidiKeyboardState* keyboardState;
    ComputerKeyboard* computerKeyboard;
    juce::Point<int> lastScreenPosition;
    bool wasForeground;
};

// Keeps the keyboard focus on the editor content in the standalone, so the letter keys go on playing
// after a control was clicked. Inside a plug-in the keys belong to the host: nothing asks for focus.
class EditorKeyboardFocus : public juce::MouseListener
{
  public:
    explicit EditorKeyboardFocus(juce::Component& content);
    ~EditorKeyboardFocus() override;

    void configure(bool isStandalone);
    void mouseDown(const juce::MouseEvent& e) override;

  private:
    juce::Component* content;
    bool listening = false;
};

} // namespace ostria
