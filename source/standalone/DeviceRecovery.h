#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace ostria::gui
{

// Brings the audio output back after its device went away under the program. A JACK server that
// stops closes the program's client from the server's side, and the device manager keeps a closed
// device without ever trying it again; this watch closes that device properly and reopens the last
// set-up once a second until the server is back. A device the user closed on purpose is left closed.
class DeviceRecovery : private juce::Timer
{
  public:
    explicit DeviceRecovery(juce::AudioDeviceManager& manager);
    ~DeviceRecovery() override;

    // One check, as the timer runs it; true while a lost device is being waited for.
    bool poll();

  private:
    void timerCallback() override { poll(); }

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
    bool lost = false;
};

} // namespace ostria::gui
