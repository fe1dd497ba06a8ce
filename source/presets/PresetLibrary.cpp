#include "PresetLibrary.h"

#include "InputGuards.h"

#include <algorithm>

namespace ostria
{
namespace
{
// Name order of the user list: ASCII letters folded to lower case, bytes compared unsigned.
bool nameLess(const Preset& a, const Preset& b)
{
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y)
                                        {
                                            auto fold = [](char c)
                                            {
                                                auto u = static_cast<unsigned char>(c);
                                                return (u >= 'A' && u <= 'Z')
                                                           ? static_cast<unsigned char>(u + 32)
                                                           : u;
                                            };
                                            return fold(x) < fold(y);
                                        });
}

bool isExperimental(const Preset& preset)
{
    return std::find(preset.tags.begin(), preset.tags.end(), "experimental") != preset.tags.end();
}
} // namespace

void PresetLibrary::loadFactoryPresets(const juce::String& jsonText)
{
    factoryPresets.clear();
    const auto root = parseJsonBytes({jsonText.toRawUTF8(), jsonText.getNumBytesAsUTF8()});
    if (const auto* presets = root["presets"].getArray())
        for (const auto& element : *presets)
            if (auto preset = parsePreset(element); preset && !isExperimental(*preset))
                factoryPresets.push_back(std::move(*preset));
}

void PresetLibrary::loadUserPresets()
{
    userPresets.clear();
    const auto files = folder.getChildFile("Presets").findChildFiles(
        juce::File::findFiles, false, "*.violinpreset", juce::File::FollowSymlinks::yes);
    for (const auto& file : files)
    {
        if (auto preset = parsePreset(parseJsonFile(file)))
        {
            preset->isUser = true;
            userPresets.push_back(std::move(*preset));
        }
    }
    std::sort(userPresets.begin(), userPresets.end(), nameLess);
}

const Preset* PresetLibrary::findPreset(std::string_view id) const
{
    for (const auto* list : {&factoryPresets, &userPresets})
        for (const auto& preset : *list)
            if (presetId(preset) == id) return &preset;
    return nullptr;
}

std::vector<const Preset*> PresetLibrary::allPresets() const
{
    std::vector<const Preset*> all;
    all.reserve(factoryPresets.size() + userPresets.size());
    for (const auto& preset : factoryPresets)
        all.push_back(&preset);
    for (const auto& preset : userPresets)
        all.push_back(&preset);
    return all;
}

} // namespace ostria
