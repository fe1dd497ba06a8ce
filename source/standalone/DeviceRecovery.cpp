#include "DeviceRecovery.h"

namespace ostria::gui
{

DeviceRecovery::DeviceRecovery(juce::AudioDeviceManager& manager) : deviceManager(manager)
{
    startTimer(1000);
}

DeviceRecovery::~DeviceRecovery()
{
    stopTimer();
}

bool DeviceRecovery::poll()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->isOpen())
    {
        lost = false;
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
    if (!lost) return false;

    if (auto* type = deviceManager.getCurrentDeviceTypeObject()) type->scanForDevices();
    deviceManager.setAudioDeviceSetup(lostSetup, false);
    auto* reopened = deviceManager.getCurrentAudioDevice();
    lost = reopened == nullptr || !reopened->isOpen();
    return lost;
}

} // namespace ostria::gui
