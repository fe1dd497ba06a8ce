/*
 * Lets a slider's pop-up click open a typed-value field, and runs that field. TypableSlider
 * remembers, per press, whether the click went to onTypeValue, so the drag and release of that
 * press never reach the slider. ValueEntry centres a fixed-size box on the control, creates its
 * text field only when opening, and takes the focus one message later. Return applies the text
 * through apply() before closing. Closing hides the entry at once and releases the field later,
 * unless the entry was reopened by then.
 */
#include "ValueEntry.h"

#include "Faces.h"
#include "Palette.h"

#include <cmath>

namespace ostria::gui
{

void TypableSlider::mouseDown(const juce::MouseEvent& e)
{
    // Without an onTypeValue callback a pop-up click goes to the slider like any other.
    typing = e.mods.isPopupMenu() && onTypeValue != nullptr;
    if (typing)
        onTypeValue();
    else
        juce::Slider::mouseDown(e);
}

void TypableSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!typing) juce::Slider::mouseDrag(e);
}

void TypableSlider::mouseUp(const juce::MouseEvent& e)
{
    if (!typing) juce::Slider::mouseUp(e);
    // Cleared on every release so the next ordinary press drags again.
    typing = false;
}

void TypableSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    // A pop-up double press is left to mouseDown, which opens the field; only ordinary
    // double-clicks reach the slider.
    if (!e.mods.isPopupMenu()) juce::Slider::mouseDoubleClick(e);
}

ValueEntry::ValueEntry() = default;

juce::TextEditor& ValueEntry::openField()
{
    // Reused when open() runs again before the deferred release in close() has happened.
    if (field != nullptr) return *field;
    field = std::make_unique<juce::TextEditor>();
    field->setFont(makeFont(styles::body));
    field->setJustification(juce::Justification::centred);
    field->setColour(juce::TextEditor::backgroundColourId, juce::Colour(colours::bubble));
    field->setColour(juce::TextEditor::textColourId, juce::Colour(colours::text));
    field->setColour(juce::TextEditor::highlightColourId, juce::Colour(colours::accentMenuEdge));
    field->setColour(juce::TextEditor::outlineColourId, juce::Colour(colours::accent));
    field->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(colours::accent));
    field->setColour(juce::CaretComponent::caretColourId, juce::Colour(colours::accent));
    // Typing then replaces the whole current text rather than inserting into it.
    field->setSelectAllWhenFocused(true);
    field->setTitle("Type a value");
    field->addListener(this);
    field->setBounds(getLocalBounds());
    addAndMakeVisible(*field);
    return *field;
}

void ValueEntry::open(juce::Component& control, juce::RangedAudioParameter& parameter)
{
    auto* parent = getParentComponent();
    if (parent == nullptr) return;
    target = &parameter;
    // The control's bounds converted into the parent's coordinates, where this entry is placed.
    const auto area = parent->getLocalArea(&control, control.getLocalBounds());
    constexpr int w = 124, h = 28;
    // Example: a control centred at x 30 puts the 124-wide box at x -32; constraining moves it to
    // x 0, still 124 wide.
    setBounds(
        juce::Rectangle<int>(w, h).withCentre(area.getCentre()).constrainedWithin(parent->getLocalBounds()));
    // No text-change callbacks while filling in the current value.
    openField().setText(parameter.getCurrentValueAsText(), juce::dontSendNotification);
    setVisible(true);
    toFront(false);
    // After the click that opened it has run its course (the editor takes the focus on every click).
    juce::Component::SafePointer<ValueEntry> safe(this);
    juce::MessageManager::callAsync(
        [safe]
        {
            // Skipped when the entry was destroyed, closed or released its field before the call
            // ran.
            if (safe == nullptr || !safe->isShowing() || safe->field == nullptr) return;
            safe->field->grabKeyboardFocus();
            safe->field->selectAll();
        });
}

void ValueEntry::close()
{
    // With no target, a later Return changes no parameter.
    target = nullptr;
    setVisible(false);
    // Released once the key or focus change that closed it has left the field's own code.
    juce::Component::SafePointer<ValueEntry> safe(this);
    juce::MessageManager::callAsync(
        [safe]
        {
            // A reopened entry is visible again, so its field is kept for reuse.
            if (safe != nullptr && !safe->isOpen()) safe->field.reset();
        });
}

void ValueEntry::closeAndReturnFocus()
{
    // Read before close(), since hiding the entry takes the focus from the field.
    const bool hadFocus = field != nullptr && field->hasKeyboardFocus(false);
    close();
    // Typing plays the instrument again where the editor takes the keys.
    if (auto* parent = getParentComponent())
        if (hadFocus && parent->getWantsKeyboardFocus() && parent->isShowing()) parent->grabKeyboardFocus();
}

bool ValueEntry::apply(juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto typed = text.trim();
    // Blank text changes nothing.
    if (typed.isEmpty()) return false;
    // The normalised value the parameter reads from the text, clamped to 0..1.
    const float value = juce::jlimit(0.0f, 1.0f, parameter.getValueForText(typed));
    if (!std::isfinite(value)) return false;
    // A number, or a word the parameter itself shows ("Off", "Normal"); anything else is no value.
    const bool hasNumber = typed.containsAnyOf("0123456789");
    // Example: "off" passes when the parameter's text for the value it read is "Off"; "loud" fails
    // when the text differs. Any text with a digit, such as "12 dB", is taken as whatever
    // getValueForText read.
    if (!hasNumber && !parameter.getText(value, 64).equalsIgnoreCase(typed)) return false;
    // Begin and end around the one set, so the host sees a single complete edit.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
    return true;
}

void ValueEntry::resized()
{
    if (field != nullptr) field->setBounds(getLocalBounds());
}

void ValueEntry::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // The field closes whether or not the text was accepted.
    if (target != nullptr && field != nullptr) apply(*target, field->getText());
    closeAndReturnFocus();
}

void ValueEntry::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    closeAndReturnFocus();
}

void ValueEntry::textEditorFocusLost(juce::TextEditor&)
{
    // Closes without applying and without taking the focus back, since it has already moved
    // elsewhere.
    close();
}

} // namespace ostria::gui
