#pragma once

#include "StandaloneJuce.h"

#include <functional>

namespace ostria::gui
{

// The framework's standalone holder (processor, device manager, player), telling its owner about
// every processor it creates after its own construction (the options menu's reset makes a new one).
class StandaloneHolder : public juce::StandalonePluginHolder
{
  public:
    StandaloneHolder(juce::PropertySet* settingsToUse,
                     std::function<void(juce::StandalonePluginHolder&)> onCreated)
        : juce::StandalonePluginHolder(settingsToUse, false, {}, nullptr, {}, true),
          onProcessorCreated(std::move(onCreated))
    {
    }

    void createPlugin() override
    {
        juce::StandalonePluginHolder::createPlugin();
        if (onProcessorCreated) onProcessorCreated(*this);
    }

    std::function<void(juce::StandalonePluginHolder&)> onProcessorCreated;
};

// Connects a processor to the holder's device manager and settings dialog, opening the default
// output when the saved set-up left no device open.
void attachStandaloneAudio(juce::StandalonePluginHolder& holder, juce::AudioDeviceManager*& deviceManagerOut,
                           std::function<void()>& openAudioSettingsOut);

} // namespace ostria::gui
