// Placeholder until the preset library is built: no presets.
#include "PresetLibrary.h"

namespace ostria
{
std::optional<Preset> parsePreset(const juce::var&) { return std::nullopt; }
std::string presetId(const Preset& p) { return (p.isUser ? "user/" : "factory/") + p.name; }
void PresetLibrary::loadFactoryPresets(const juce::String&) { factoryPresets.clear(); }
void PresetLibrary::loadUserPresets() { userPresets.clear(); }
const Preset* PresetLibrary::findPreset(std::string_view) const { return nullptr; }
std::vector<const Preset*> PresetLibrary::allPresets() const { return {}; }
} // namespace ostria
