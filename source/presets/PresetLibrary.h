#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostria
{

enum class PresetCategory
{
    Classic = 0,
    Tone,
    Character,
    Indian,
    Fiddle,
    Room
};

struct Preset
{
    std::string name;
    PresetCategory category = PresetCategory::Classic;
    std::vector<std::string> tags;
    std::string description;
    std::map<std::string, float> params;
    bool isUser = false;
};

std::optional<Preset> parsePreset(const juce::var& object);
std::string presetId(const Preset& preset);

class PresetLibrary
{
public:
    explicit PresetLibrary(juce::File presetFolder) : folder(std::move(presetFolder)) {}

    void loadFactoryPresets(const juce::String& jsonText);
    void loadUserPresets();
    const Preset* findPreset(std::string_view id) const;
    std::vector<const Preset*> allPresets() const;

    juce::File folder;
    std::vector<Preset> factoryPresets;
    std::vector<Preset> userPresets;
};

} // namespace ostria
