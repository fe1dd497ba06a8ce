#include "StandaloneHolder.h"

namespace ostria::gui
{

void attachStandaloneAudio(juce::StandalonePluginHolder& holder, juce::AudioDeviceManager*& deviceManagerOut,
                           std::function<void()>& openAudioSettingsOut)
{
    auto& manager = holder.deviceManager;
    // The error text is the settings dialog's business; the program runs on without a device.
    if (manager.getCurrentAudioDevice() == nullptr) manager.initialise(0, 2, nullptr, true);

    deviceManagerOut = &manager;
    openAudioSettingsOut = [&holder] { holder.showAudioSettingsDialog(); };
}

} // namespace ostria::gui
