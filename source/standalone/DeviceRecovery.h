#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

namespace ostria::gui
{

// Brings the audio output back after its device went away under the program, and finds one that was
// never there. A JACK server that stops closes the program's client from the server's side, and the
// device manager keeps a closed device without ever trying it again; this watch closes that device
// properly and reopens the last set-up once a second until the server is back. When no device has
// opened since the program started (no sound card, no JACK server yet), it looks once a second for a
// device type that now offers an output, and opens that type's default output. A device the user
// closed on purpose is left closed.
// While the device plays, the watch sleeps: a device closed under the program stops its callback, and
// the device manager announces that, as it announces every change of device; the watch then checks
// once a second again until nothing is left to wait for.
class DeviceRecovery : private juce::Timer, private juce::ChangeListener
{
  public:
    explicit DeviceRecovery(juce::AudioDeviceManager& manager);
    ~DeviceRecovery() override;

    // One check, as the timer runs it; true while a lost device, or a first one, is being waited for.
    bool poll();
    // Whether the once-a-second checks run (false while the device plays undisturbed).
    bool isWatching() const { return isTimerRunning(); }

  private:
    void timerCallback() override;
    // Only wakes the checks: polling at once would answer the manager's own announcements of what
    // the poll just did, and a server still going away would be retried in a loop.
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    bool openFirstOutput();

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
    bool lost = false;
    bool everOpen = false;
    // The outputs each device type offered when opening one of them last failed: tried again only
    // once the list changes.
    std::map<juce::String, juce::StringArray> failedOutputs;
};

} // namespace ostria::gui
