#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostria::gui
{

// The standalone's output-device chooser on the settings page: the output devices of the current
// device type, and the full audio settings as the last item.
class AudioOutputSelector : public juce::Component, private juce::ChangeListener
{
  public:
    static constexpr int moreSettingsId = 1000;

    AudioOutputSelector(juce::AudioDeviceManager& deviceManager, std::function<void()> openSettings);
    ~AudioOutputSelector() override;

    void resized() override;

    juce::ComboBox& box() { return outputBox; }

  private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void fillList();
    void choose();

    juce::AudioDeviceManager& deviceManager;
    std::function<void()> openSettings;
    juce::ComboBox outputBox;
    juce::Label outputLabel;
};

} // namespace ostria::gui
