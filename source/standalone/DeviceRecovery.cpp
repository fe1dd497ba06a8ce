/*
 * Keeps an audio device manager's output alive from the message thread. poll() holds every
 * decision: it closes a device left open but not running and keeps its set-up, reapplies that
 * set-up until it opens, and before any device has opened searches the device types for an output.
 * The timer runs poll() until it returns false; any change the manager announces restarts it.
 */
#include "DeviceRecovery.h"

namespace ostria::gui
{
namespace
{
bool isOpen(juce::AudioIODevice* device)
{
    return device != nullptr && device->isOpen();
}
} // namespace

// A device already open at construction counts as once open, so no first-output search is made.
DeviceRecovery::DeviceRecovery(juce::AudioDeviceManager& manager)
    : deviceManager(manager), everOpen(isOpen(manager.getCurrentAudioDevice()))
{
    deviceManager.addChangeListener(this);
    startTimer(1000);
}

DeviceRecovery::~DeviceRecovery()
{
    deviceManager.removeChangeListener(this);
    stopTimer();
}

void DeviceRecovery::timerCallback()
{
    // Nothing left to wait for: the timer stays off until the manager announces a change.
    if (!poll()) stopTimer();
}

void DeviceRecovery::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (!isTimerRunning()) startTimer(1000);
}

bool DeviceRecovery::poll()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (isOpen(device))
    {
        lost = false;
        everOpen = true;
        return false;
    }
    if (device != nullptr)
    {
        // Closed from the other side: keep its set-up (a failed attempt to open it clears the
        // manager's own) and release it so that it can be opened again.
        lostSetup = deviceManager.getAudioDeviceSetup();
        deviceManager.closeAudioDevice();
        lost = true;
        return true;
    }
    if (!everOpen) return !openFirstOutput();
    // No device and none lost means it was closed on purpose, so it is left alone.
    if (!lost) return false;

    if (auto* type = deviceManager.getCurrentDeviceTypeObject()) type->scanForDevices();
    // The rescan lets the type see a device that came back; the kept set-up is reapplied, and the
    // watch goes on while it still fails.
    deviceManager.setAudioDeviceSetup(lostSetup, false);
    lost = !isOpen(deviceManager.getCurrentAudioDevice());
    return lost;
}

bool DeviceRecovery::openFirstOutput()
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        const auto outputs = type->getDeviceNames(false);
        const auto typeName = type->getTypeName();
        if (outputs.isEmpty()) failedOutputs.erase(typeName);
        // A type is tried again only when its outputs differ from the list that failed; an empty
        // list forgets the failure. Example: failed with one output, the same output next second
        // is skipped; a second output appearing gets it tried.
        if (outputs.isEmpty() || failedOutputs[typeName] == outputs) continue;

        deviceManager.setCurrentAudioDeviceType(typeName, true);
        if (!isOpen(deviceManager.getCurrentAudioDevice()))
        {
            auto setup = deviceManager.getAudioDeviceSetup();
            // A default index of -1 falls back to the first output.
            setup.outputDeviceName = outputs[juce::jmax(0, type->getDefaultDeviceIndex(false))];
            setup.inputDeviceName = {};
            setup.useDefaultOutputChannels = true;
            setup.useDefaultInputChannels = false;
            setup.inputChannels.clear();
            deviceManager.setAudioDeviceSetup(setup, true);
        }
        if (isOpen(deviceManager.getCurrentAudioDevice()))
        {
            everOpen = true;
            failedOutputs.clear();
            return true;
        }
        failedOutputs[typeName] = outputs;
    }
    return false;
}

} // namespace ostria::gui
