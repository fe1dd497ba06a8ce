/*
 * Turns one parsed JSON object into a Preset. The name must be non-blank after trimming, and the
 * category must match a known section name with ASCII case ignored. Description, string tags and
 * numeric or boolean params are copied when present; anything else is dropped. presetId gives the
 * prefixed id that lookups use.
 */
#include "Preset.h"

namespace ostria
{
namespace
{
std::string asciiLower(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Each name's index is cast straight to the enum, so kPresetCategoryNames must stay in enum order;
// "CLASSIC" gives Classic and "Raga" gives Indian.
std::optional<PresetCategory> parseCategory(const std::string& text)
{
    const auto lower = asciiLower(text);
    // "raga" is an older name of the Indian section, still found in users' files.
    if (lower == "raga") return PresetCategory::Indian;
    for (size_t i = 0; i < kPresetCategoryNames.size(); ++i)
        if (lower == asciiLower(kPresetCategoryNames[i])) return PresetCategory(i);
    return std::nullopt;
}
} // namespace

std::optional<Preset> parsePreset(const juce::var& object)
{
    if (!object.isObject() || object.getDynamicObject() == nullptr) return std::nullopt;

    Preset preset;
    preset.name = object["name"].toString().trim().toStdString();
    const auto category = parseCategory(object["category"].toString().toStdString());
    if (!category || preset.name.empty()) return std::nullopt;
    preset.category = *category;
    preset.description = object["description"].toString().toStdString();

    if (const auto* tags = object["tags"].getArray())
        for (const auto& tag : *tags)
            if (tag.isString()) preset.tags.push_back(tag.toString().toStdString());

    // Booleans become 0 or 1; strings, arrays and nested objects under params are skipped rather
    // than failing the whole preset.
    if (auto* params = object["params"].getDynamicObject())
        for (const auto& member : params->getProperties())
            if (member.value.isInt() || member.value.isInt64() || member.value.isDouble() ||
                member.value.isBool())
                preset.params[member.name.toString().toStdString()] = float(double(member.value));

    return preset;
}

std::string presetId(const Preset& preset)
{
    return (preset.isUser ? "user/" : "factory/") + preset.name;
}

} // namespace ostria
