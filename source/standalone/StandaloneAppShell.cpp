/*
 * Runs the standalone's start-up and shutdown: the settings file first, then, when a display
 * exists, the holder, a check of the saved state, the window and the device watch; shutdown takes
 * these down in reverse and saves the settings last. Quitting saves the processor state and waits
 * for open dialogs to close first.
 */
#include "StandaloneAppShell.h"

#include "FrameRate.h"
#include "StandaloneHolder.h"

#include <iostream>

namespace ostria::gui
{

void StandaloneAppShell::initialise(const juce::String&)
{
    // Made before the display check, so shutdown can still save the settings when start-up stops
    // early.
    settings = std::make_unique<SettingsFile>(settingsFileLocation());
    settings->onSaveFailed = [this](const juce::String& reason) { saveFailed(reason); };

    // With no display nothing else is built; shutdown and the other handlers allow for a null
    // window.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty()) return;
    // Before the first window: a window takes its frame rate from its display when it is made.
    assumeFrameRateWhereUnknown(const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()));

    auto holder = std::make_unique<StandaloneHolder>(settings.get(), [this](juce::StandalonePluginHolder& h)
                                                     { processorCreated(h); });
    // The holder's callback covers processors it re-creates later; the first one is connected
    // here.
    processorCreated(*holder);
    if (auto* processor = holder->processor.get())
        checkSavedState(*settings, [this, processor](const juce::MemoryBlock& state)
                        { return acceptsSavedState(*processor, state); });
    window =
        std::make_unique<StandaloneWindow>(getApplicationName(), juce::Colour(0xff15100c), std::move(holder));
    window->setVisible(true);
    deviceRecovery = std::make_unique<DeviceRecovery>(window->getPluginHolder()->deviceManager);
}

void StandaloneAppShell::shutdown()
{
    // The watch holds a reference to the window's device manager, so it must go before the window.
    deviceRecovery = nullptr;
    window = nullptr;
    if (settings != nullptr) settings->saveIfNeeded();
    settings = nullptr;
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
        // Modal components were open and have been asked to close; the quit is asked again after
        // 100 ms through the running application, which may have gone by then.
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

bool StandaloneAppShell::acceptsSavedState(juce::AudioProcessor&, const juce::MemoryBlock&)
{
    return true;
}

void StandaloneAppShell::saveFailed(const juce::String& reason)
{
    // The error stream gets every failure, even with no window; only the alert is limited.
    std::cerr << "Quillmere Violin: the settings were not saved (" << reason
              << "); the settings file on disk is as it was." << std::endl;
    // One notice a run: a save is retried after every change, and a full disk stays full for a while.
    if (window == nullptr || saveFailureShown) return;
    saveFailureShown = true;
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Settings not saved",
                                           "The settings could not be saved:\n" + reason +
                                               "\n\nThe settings file on disk is as it was.");
}

} // namespace ostria::gui
