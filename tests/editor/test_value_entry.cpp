// Typing an exact value into a knob or slider.
#include "EditorTestSupport.h"

#include "editor/EditorContent.h"
#include "editor/ValueEntry.h"

#include <functional>

namespace ostria::testing
{
namespace
{

class ValueEntryTest : public EditorFixture
{
  protected:
    // Looks a parameter up by id in the processor's tree and dereferences the result unchecked, so
    // every id these tests pass must be one the tree holds.
    juce::RangedAudioParameter& param(const char* id) const
    {
        return *processor->parameterTree.getParameter(id);
    }
};

// Each case types text into one parameter and expects the plain value it reads as. A unit is
// accepted in any case and with spaces around it, and a bare number on a percent parameter means
// percent, so 25 gives 0.25. A contact label counts from Normal at 0.5, moving half its percentage
// towards either end, so Tasto 40 % gives 0.5 − 0.2 = 0.3.
TEST_F(ValueEntryTest, TypedTextIsReadInTheUnitsShownClampedAndSetInOneGesture)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
    };
    const Case cases[] = {
        {"a4", "442", 442.0f},        {"a4", "442.0 Hz", 442.0f},      {"a4", " 439.5hz ", 439.5f},
        {"a4", "1000", 0.0f /*max*/}, {"a4", "-5", 0.0f /*min*/},      {"vibrato", "50 %", 0.5f},
        {"vibrato", "25", 0.25f},     {"contact", "Tasto 40 %", 0.3f}, {"contact", "Ponticello 20 %", 0.6f},
        {"contact", "Normal", 0.5f},  {"glide", "Off", 0.0f},          {"glide", "120 ms", 120.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " <- \"" + c.typed + "\"");
        auto& p = param(c.id);
        float expected = c.expected;
        // Out-of-range text expects the parameter's own range ends: 1000 lands on a4's end and −5
        // on its start.
        if (std::string(c.typed) == "1000") expected = p.getNormalisableRange().end;
        if (std::string(c.typed) == "-5") expected = p.getNormalisableRange().start;
        // Start from somewhere else, so that the change shows.
        p.setValueNotifyingHost(p.getValue() > 0.5f ? 0.1f : 0.9f);
        // Cleared after the move above, so the gesture check sees only what apply sends.
        host->events.clear();
        EXPECT_TRUE(gui::ValueEntry::apply(p, c.typed));
        // Snapping the expectation lets stepped parameters round as the parameter itself does;
        // 0.01 absorbs float error.
        EXPECT_NEAR(get(c.id), p.getNormalisableRange().snapToLegalValue(expected), 0.01f);
        EXPECT_TRUE(host->oneGesture(c.id));
    }
}

// Empty, blank, wordy or unit-only text must make apply return false and reach the host not at
// all, not even as an empty begin and end.
TEST_F(ValueEntryTest, TextThatReadsAsNoValueChangesNothing)
{
    for (const char* typed : {"", "   ", "abc", "Hz", "loud"})
        for (const char* id : {"a4", "vibrato", "glide"})
        {
            SCOPED_TRACE(std::string(id) + " <- \"" + typed + "\"");
            const float before = get(id);
            host->events.clear();
            EXPECT_FALSE(gui::ValueEntry::apply(param(id), typed));
            EXPECT_EQ(get(id), before);
            EXPECT_TRUE(host->events.empty());
        }
}

// A right-click on any knob or slider of the editor opens the field over it with the current value;
// Return sets what was typed, Escape leaves the value alone.
class TypingInTheEditor : public EditorFixture
{
  protected:
    // The editor content is built over the fixture's processor and dropped in the destructor body,
    // before the fixture's base part is torn down.
    TypingInTheEditor() { content = std::make_unique<EditorContent>(*processor); }
    ~TypingInTheEditor() override { content.reset(); }

    // Sends a right-button press and release straight to the component at its centre, with a click
    // count of one, bypassing the desktop's mouse dispatch.
    void rightClick(juce::Component& c)
    {
        const auto at = c.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 at, now, 1, false);
        c.mouseDown(e);
        c.mouseUp(e);
    }
    // Only valid while the field is open; pending messages are dispatched so that whatever the key
    // sets off has run before the test looks.
    void press(int key)
    {
        content->valueEntry.field->keyPressed(juce::KeyPress(key));
        dispatchPendingMessages();
    }

    std::unique_ptr<EditorContent> content;
};

// Collects every TypableSlider at any depth of the editor and checks the count: one per non-choice
// settings row plus six fixed ones.
TEST_F(TypingInTheEditor, EveryKnobAndSliderOpensTheFieldWithItsValue)
{
    std::vector<gui::TypableSlider*> sliders;
    std::function<void(juce::Component&)> find = [&](juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* s = dynamic_cast<gui::TypableSlider*>(c)) sliders.push_back(s);
            find(*c);
        }
    };
    find(*content);
    size_t settingsSliders = 0;
    for (auto& row : content->settingsPage.rows)
        settingsSliders += row->isChoice ? 0 : 1;
    EXPECT_EQ(sliders.size(), 4u + 1u + 1u + settingsSliders); // knobs, master, bowing, the settings page

    for (auto* slider : sliders)
    {
        SCOPED_TRACE(slider->getComponentID() + slider->getTitle());
        ASSERT_TRUE(slider->onTypeValue != nullptr);
        host->events.clear();
        rightClick(*slider);
        EXPECT_TRUE(content->valueEntry.isOpen());
        // The field opens with exactly the text the slider itself would show for its current
        // value.
        EXPECT_EQ(content->valueEntry.field->getText(), slider->getTextFromValue(slider->getValue()));
        EXPECT_TRUE(host->events.empty()) << "a right-click is no drag";
        content->valueEntry.close();
    }
}

TEST_F(TypingInTheEditor, ReturnSetsTheTypedValueAndEscapeLeavesItAlone)
{
    juce::Slider* a4 = nullptr;
    for (auto& row : content->settingsPage.rows)
        if (row->slider.getComponentID() == "a4") a4 = &row->slider;
    ASSERT_NE(a4, nullptr);

    rightClick(*a4);
    // Typed without a change notification; the value is applied only by Return below.
    content->valueEntry.field->setText("442", false);
    press(juce::KeyPress::returnKey);
    EXPECT_FALSE(content->valueEntry.isOpen());
    EXPECT_NEAR(get("a4"), 442.0f, 0.01f);
    EXPECT_TRUE(host->oneGesture("a4"));
    EXPECT_EQ(a4->getValue(), 442.0) << "the slider follows";

    host->events.clear();
    // Escape on a knob must leave not only the value but the host's event log untouched.
    rightClick(content->knobs[1]->slider);
    content->valueEntry.field->setText("90 %", false);
    press(juce::KeyPress::escapeKey);
    EXPECT_FALSE(content->valueEntry.isOpen());
    EXPECT_TRUE(host->events.empty());
}

} // namespace
} // namespace ostria::testing
