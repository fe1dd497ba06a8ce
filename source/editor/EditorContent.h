#pragma once

#include "ComputerKeyboard.h"
#include "CopyWarning.h"
#include "DisplayPoll.h"
#include "EditorLayout.h"
#include "KeyboardFocus.h"
#include "ModControl.h"
#include "OstriaViolinProcessor.h"
#include "OutputNotice.h"
#include "RangeKeyboard.h"
#include "SettingsPage.h"
#include "StringView.h"
#include "Tooltips.h"
#include "ValueEntry.h"
#include "ViolinLook.h"
#include "Wheel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostria
{

struct ParameterDef;

// The whole face of the instrument, laid out once in a fixed space 1000 wide and 664 high (760 with the
// keyboard row); the editor scales it as a whole.
class EditorContent : public juce::Component
{
  public:
    static constexpr int width = layout::width, heightWithoutKeyboard = layout::heightWithoutKeyboard,
                         heightWithKeyboard = layout::heightWithKeyboard;

    explicit EditorContent(OstriaViolinProcessor& processor);
    ~EditorContent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;
    void focusGained(FocusChangeType cause) override;

    void childrenChanged() override;

    void refreshPresetLabel();
    void setKeyboardShown(bool shown);
    // Ends every sounding note: the keys held on both keyboards, and in the processor everything else.
    void allNotesOff();
    // One 30 Hz tick of what follows values set elsewhere: the preset's changed mark, and the controls
    // that show what the audio thread publishes (the wheels, the mod control, the string view and the
    // keyboard's highlights); `displayPoll` runs it.
    void tickDisplays();
    // Every how many ticks the held-notes guard looks at the window (10 a second), the tips follow the
    // pointer (about as often as the framework's own tips window would) and the output notice looks at
    // the device.
    static constexpr int ticksPerGuardLook = 3, ticksPerTipPoll = 4, ticksPerOutputLook = 15;

    struct Knob
    {
        gui::TypableSlider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String caption, leftLabel, rightLabel, hint;
    };
    struct HeaderKnob
    {
        gui::TypableSlider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String caption;
    };
    // The preset's name in the header: one line, shortened with an ellipsis before it reaches the
    // menu's chevron.
    struct PresetName : juce::Label
    {
        static constexpr int sideRoom = 22;
        void paint(juce::Graphics& g) override;
    };
    // Paints the artwork band and its panels, behind the controls that lie on it.
    struct ArtBand : juce::Component
    {
        std::function<void(juce::Graphics&)> draw;
        void paint(juce::Graphics& g) override
        {
            if (draw) draw(g);
        }
    };

    OstriaViolinProcessor& processor;
    std::function<void()> onHeightChanged;
    gui::ViolinLook look;
    juce::Image artwork;
    std::vector<std::unique_ptr<Knob>> knobs;
    gui::TypableSlider bowingSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> bowingAttachment;
    juce::ComboBox bowControlBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> bowControlAttachment;
    juce::TextButton arcoButton, pizzicatoButton, harmonicsButton;
    std::unique_ptr<juce::ParameterAttachment> articulationAttachment;
    ModControl modControl;
    bool childrenReady = false;
    gui::Tooltips tooltipWindow{this, 500};
    ArtBand artBand;
    StringView stringView;
    Wheel pitchWheel, modulationWheel;
    std::vector<std::unique_ptr<HeaderKnob>> headerKnobs;
    juce::TextButton prevPresetButton{"<"}, nextPresetButton{">"}, settingsButton, keyboardButton,
        presetButton;
    juce::TextButton allNotesOffButton{"All Notes Off"};
    PresetName presetLabel;
    SettingsPage settingsPage;
    juce::MidiKeyboardState keyboardState;
    RangeKeyboard keyboard;
    CopyWarning copyWarning;
    gui::OutputNotice outputNotice;
    gui::ValueEntry valueEntry;
    const bool isStandalone;
    ComputerKeyboard computerKeyboard;
    EditorKeyboardFocus keyboardFocus;
    HeldNotesGuard heldNotesGuard;
    gui::DisplayPoll displayPoll{*this, [this] { tickDisplays(); }};

  private:
    unsigned tickCount = 0;

    void addKnob(const ParameterDef& parameter);
    void addHeaderKnob(const ParameterDef& parameter);
    void setUpBowingPanel();
    void setUpHeader();
    void toggleSettings();
    void placeCopyWarning();
    void typeValue(juce::Component& control, const char* parameterId);
    void paintHeader(juce::Graphics& g);
    void paintKnobTexts(juce::Graphics& g);
    void paintArtBand(juce::Graphics& g);
    void paintHelpLine(juce::Graphics& g);
    juce::String helpLineText() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorContent)
};

} // namespace ostria
