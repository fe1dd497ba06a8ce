#include "StandaloneAppShell.h"

#include "StandaloneHolder.h"
#include "StandaloneSettings.h"

namespace ostria::gui
{

StandaloneAppShell::StandaloneAppShell()
{
    appProperties.setStorageParameters(guardSettingsFile(makeSettingsOptions()));
}

void StandaloneAppShell::initialise(const juce::String&)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty()) return;

    auto* settings = appProperties.getUserSettings();
    dropUnsafeSettings(*settings);

    auto holder = std::make_unique<StandaloneHolder>(settings, [this](juce::StandalonePluginHolder& h)
                                                     { processorCreated(h); });
    processorCreated(*holder);
    window =
        std::make_unique<StandaloneWindow>(getApplicationName(), juce::Colour(0xff15100c), std::move(holder));
    window->setVisible(true);
    deviceRecovery = std::make_unique<DeviceRecovery>(window->getPluginHolder()->deviceManager);
}

void StandaloneAppShell::shutdown()
{
    deviceRecovery = nullptr;
    window = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneAppShell::anotherInstanceStarted(const juce::String&)
{
    if (window != nullptr) window->toFront(true);
}

void StandaloneAppShell::systemRequestedQuit()
{
    if (window != nullptr) window->getPluginHolder()->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay(100,
                                    []
                                    {
                                        if (auto* app = juce::JUCEApplicationBase::getInstance())
                                            app->systemRequestedQuit();
                                    });
        return;
    }
    quit();
}

} // namespace ostria::gui
