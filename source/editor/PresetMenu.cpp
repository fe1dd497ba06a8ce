#include "PresetMenu.h"

namespace ostria::gui
{
namespace
{
void addItem(const Preset& preset, const std::string& currentId, juce::PopupMenu& menu,
             std::vector<std::string>& ids)
{
    ids.push_back(presetId(preset));
    menu.addItem(int(ids.size()), juce::String::fromUTF8(preset.name.c_str()), true, ids.back() == currentId);
}
} // namespace

std::vector<std::string> buildPresetMenu(const PresetLibrary& library, const std::string& currentId,
                                         juce::PopupMenu& menu)
{
    std::vector<std::string> ids;
    for (size_t category = 0; category < kPresetCategoryNames.size(); ++category)
    {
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
        for (const auto& preset : library.userPresets)
            addItem(preset, currentId, menu, ids);
    }
    return ids;
}

} // namespace ostria::gui
