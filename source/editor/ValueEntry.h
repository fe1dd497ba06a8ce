#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ostria::gui
{

// A slider whose right-click (the platform's pop-up click) asks for its value to be typed instead of
// starting a drag.
class TypableSlider : public juce::Slider
{
  public:
    std::function<void()> onTypeValue;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

  private:
    bool typing = false;
};

// The field in which the player types an exact value for a knob or slider. It opens over the control
// with the current value's text selected; Return sets the parameter from the typed text, read by the
// parameter's own text-to-value and clamped to its range, as one complete gesture; text that reads as no
// value is ignored. Escape or a click elsewhere closes it and changes nothing.
// The text field exists only while it is open: every text field of the framework listens to the mouse
// everywhere in the application, which keeps the framework asking for the pointer ten times a second.
class ValueEntry : public juce::Component, private juce::TextEditor::Listener
{
  public:
    ValueEntry();

    // Opens the field for the parameter over the control, which lies inside this entry's parent.
    void open(juce::Component& control, juce::RangedAudioParameter& parameter);
    void close();
    bool isOpen() const { return isVisible(); }

    // Sets the parameter from text as the Return key does; false (and nothing changed) when the text
    // reads as no value.
    static bool apply(juce::RangedAudioParameter& parameter, const juce::String& text);

    void resized() override;

    // Null while closed.
    std::unique_ptr<juce::TextEditor> field;

  private:
    juce::TextEditor& openField();
    void closeAndReturnFocus();
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

    juce::RangedAudioParameter* target = nullptr;
};

} // namespace ostria::gui
