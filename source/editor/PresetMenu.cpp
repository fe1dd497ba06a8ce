/*
 * Builds the preset popup menu together with a list of preset ids that turns each menu result
 * number back into a preset. The helper appends an id before it adds the item, so the item's
 * result number is the list's new size.
 */
#include "PresetMenu.h"

#include <map>

namespace ostria::gui
{
namespace
{
void addItem(const Preset& preset, const std::string& currentId, juce::PopupMenu& menu,
             std::vector<std::string>& ids, bool showFile = false)
{
    // Pushing first makes int(ids.size()) this item's 1-based result number, so ids[result - 1]
    // finds it again. For example, the third item added gets result 3.
    ids.push_back(presetId(preset));
    auto text = juce::String::fromUTF8(preset.name.data(), int(preset.name.size()));
    if (showFile) text << "  (" << preset.file.getFileNameWithoutExtension() << ")";
    menu.addItem(int(ids.size()), text, true, ids.back() == currentId);
}
} // namespace

std::vector<std::string> buildPresetMenu(const PresetLibrary& library, const std::string& currentId,
                                         juce::PopupMenu& menu)
{
    std::vector<std::string> ids;
    for (size_t category = 0; category < kPresetCategoryNames.size(); ++category)
    {
        // The header is added only before a category's first matching preset.
        bool headed = false;
        for (const auto& preset : library.factoryPresets)
        {
            if (size_t(preset.category) != category) continue;
            if (!headed) menu.addSectionHeader(kPresetCategoryNames[category]);
            headed = true;
            addItem(preset, currentId, menu, ids);
        }
    }
    if (!library.userPresets.empty())
    {
        menu.addSectionHeader("User");
        // Counting the names first lets both copies of a duplicate show their file name. For
        // example, two presets named "Warm" both get "(file)" after them, while a unique name gets
        // nothing.
        std::map<std::string, int> uses;
        for (const auto& preset : library.userPresets)
            ++uses[preset.name];
        for (const auto& preset : library.userPresets)
            addItem(preset, currentId, menu, ids, uses[preset.name] > 1);
    }
    return ids;
}

} // namespace ostria::gui
