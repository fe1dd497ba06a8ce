#pragma once

#include "AudioOutputSelector.h"
#include "ParameterIds.h"
#include "ValueEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostria
{

class OstriaViolinProcessor;

// The editor's second page: the less frequent parameters in three columns, a thin slider or a
// drop-down list each, and in the standalone the output device.
class SettingsPage : public juce::Component
{
  public:
    struct Row
    {
        int section = 0;
        juce::String label;
        gui::TypableSlider slider;
        juce::ComboBox comboBox;
        bool isChoice = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBoxAttachment;
    };

    explicit SettingsPage(OstriaViolinProcessor& processor);

    // A row for a parameter the table places on this page.
    void add(OstriaViolinProcessor& processor, const ParameterDef& parameter);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The whole line of row n: its name, its value text and its control.
    juce::Rectangle<int> rowArea(size_t n) const;

    // Set by the owner: a right-click on a slider asks for its parameter's value to be typed.
    std::function<void(juce::Component& control, const juce::String& parameterId)> onTypeValue;

    // The tuning row, under the second column: the tuning's name, "Load..." (a file chooser for a
    // Scala scale and, chosen with it, a keyboard mapping) and "Clear" (equal temperament).
    // Loads the chosen files as the processor's tuning; on a refusal the reason (file and line) shows
    // under the row and the tuning stays.
    void loadTuningFiles(const juce::Array<juce::File>& files);
    juce::String tuningNameText() const;
    juce::String tuningMessage; // the last refusal, empty after a success or a clear
    juce::Rectangle<int> tuningArea() const;

    // Where "Load..." opens: the first of `installed` that is a folder, else `home`.
    static juce::File tuningChooserFolder(const juce::Array<juce::File>& installed, const juce::File& home);
    // The example tunings' folders: the Debian package's, then those of scripts/install's copies for
    // every user and for the user alone (under $XDG_DATA_HOME when it is an absolute path).
    static juce::Array<juce::File> installedTuningFolders(const juce::File& home,
                                                          const juce::String& dataHome);

    std::vector<std::unique_ptr<Row>> rows;
    std::unique_ptr<gui::AudioOutputSelector> outputSelector;
    juce::TextButton loadTuningButton{"Load..."}, clearTuningButton{"Clear"};

  private:
    OstriaViolinProcessor& owner;
    std::unique_ptr<juce::FileChooser> tuningChooser;
};

} // namespace ostria
