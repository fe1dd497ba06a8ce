#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostria
{

// The six sections a preset is filed under, in menu order.
enum class PresetCategory
{
    Classic = 0,
    Tone,
    Character,
    Indian,
    Fiddle,
    Room
};

inline constexpr std::array<const char*, 6> kPresetCategoryNames{"Classic", "Tone",   "Character",
                                                                 "Indian",  "Fiddle", "Room"};

inline const char* categoryName(PresetCategory category)
{
    return kPresetCategoryNames[static_cast<size_t>(category)];
}

// One named set of parameter values; parameters it does not name take their defaults when applied.
struct Preset
{
    std::string name; // UTF-8, trimmed, never empty
    PresetCategory category = PresetCategory::Classic;
    std::vector<std::string> tags;
    std::string description;
    std::map<std::string, float> params; // parameter id -> real value (choice index for choices)
    bool isUser = false;
    juce::File file; // the file a user preset was read from; none for a factory preset
};

// One preset from one parsed JSON object; nothing when it is not an object, has a blank name or an
// unknown category. The result is a factory preset (isUser false).
std::optional<Preset> parsePreset(const juce::var& object);

// "factory/<name>" or "user/<name>": how presets are named in the saved state and the menu.
std::string presetId(const Preset& preset);

} // namespace ostria
