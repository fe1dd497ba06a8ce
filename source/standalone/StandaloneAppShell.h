#pragma once

#include "DeviceRecovery.h"
#include "StandaloneSettings.h"
#include "StandaloneWindow.h"

namespace ostria::gui
{

// A standalone application around one plug-in processor: it owns the settings file, builds the
// holder and the window at start-up, saves and quits in the framework's manner, and lets the derived
// class connect every processor the holder creates.
class StandaloneAppShell : public juce::JUCEApplication
{
  public:
    const juce::String getApplicationName() override { return "Quillmere Violin"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // Called once after start-up has built the holder and again for each processor it re-creates.
    virtual void processorCreated(juce::StandalonePluginHolder& holder) = 0;

    // Whether the processor takes a state saved in the settings file; one it refuses counts as damage
    // to the file. This shell cannot tell for an unknown processor and says yes.
    virtual bool acceptsSavedState(juce::AudioProcessor& processor, const juce::MemoryBlock& state);

  protected:
    // Opened at start-up, only in the one instance that runs (a second launch never touches it).
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<StandaloneWindow> window;
    // Reopens the output after its device went away (a stopped JACK server); made with the window.
    std::unique_ptr<DeviceRecovery> deviceRecovery;

  private:
    void saveFailed(const juce::String& reason);
    bool saveFailureShown = false;
};

} // namespace ostria::gui
