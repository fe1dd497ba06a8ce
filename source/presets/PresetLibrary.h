#pragma once

#include "Preset.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace ostria
{

// The user's preset folder, "Audio/Presets/Quillmere Audio/Quillmere Violin" in the same
// configuration folder as the standalone's settings file: $XDG_CONFIG_HOME when that is an absolute
// path, otherwise ~/.config.
juce::File userPresetFolder();

// Where earlier versions looked for the user's presets: the same place under the framework's
// application-data folder, which is ~/.config whatever $XDG_CONFIG_HOME says.
juce::File earlierUserPresetFolder();

// Factory presets (compiled in) and the user's presets (read once from "<folder>/Presets"). Filled
// during the processor's construction and read-only afterwards; message thread only.
class PresetLibrary
{
  public:
    // A library on userPresetFolder() also reads earlierUserPresetFolder(), so that presets kept
    // there before $XDG_CONFIG_HOME was followed stay in the list.
    explicit PresetLibrary(juce::File presetFolder);

    // Replaces the factory list from the resource text; drops presets tagged "experimental".
    void loadFactoryPresets(const juce::String& jsonText);
    // Replaces the user list from "<folder>/Presets/*.violinpreset" (then the earlier folders),
    // sorted by name. Only regular files are read (links to them too): a FIFO or a device is skipped
    // without waiting for it. A name already read from `folder` hides the same name in an earlier
    // folder, whose preset could never be chosen by its id.
    void loadUserPresets();
    const Preset* findPreset(std::string_view id) const;
    // Factory presets in resource order, then user presets in name order.
    std::vector<const Preset*> allPresets() const;

    juce::File folder;
    std::vector<juce::File> earlierFolders;
    std::vector<Preset> factoryPresets;
    std::vector<Preset> userPresets;
};

// The order of the preset menu: the factory presets grouped by category (in category order, each
// group in library order), then the user presets in the library's order.
std::vector<const Preset*> presetsInMenuOrder(const PresetLibrary& library);

} // namespace ostria
