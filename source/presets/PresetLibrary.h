#pragma once

#include "Preset.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace ostria
{

// Factory presets (compiled in) and the user's presets (read once from "<folder>/Presets"). Filled
// during the processor's construction and read-only afterwards; message thread only.
class PresetLibrary
{
  public:
    explicit PresetLibrary(juce::File presetFolder) : folder(std::move(presetFolder)) {}

    // Replaces the factory list from the resource text; drops presets tagged "experimental".
    void loadFactoryPresets(const juce::String& jsonText);
    // Replaces the user list from "<folder>/Presets/*.violinpreset", sorted by name.
    void loadUserPresets();
    const Preset* findPreset(std::string_view id) const;
    // Factory presets in resource order, then user presets in name order.
    std::vector<const Preset*> allPresets() const;

    juce::File folder;
    std::vector<Preset> factoryPresets;
    std::vector<Preset> userPresets;
};

} // namespace ostria
