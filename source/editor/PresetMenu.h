#pragma once

#include "PresetDialogs.h"
#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace ostria::gui
{

// Fills a menu with every preset: the factory presets under their category headers (a category without
// presets gets none), then the user presets under "User". Item result numbers count from 1 in the order
// of the returned ids; the item whose id equals currentId is ticked. User presets that share a name
// show their file's name beside it.
std::vector<std::string> buildPresetMenu(const PresetLibrary& library, const std::string& currentId,
                                         juce::PopupMenu& menu);

// What to do when the menu closes with result r: apply the preset of ids[r - 1], looked up again at that
// moment, or run the user-preset item r (its dialogs open in the button's parent). Nothing happens when
// the menu was dismissed (r <= 0), r is out of range, or the button is gone.
template <typename Processor>
std::function<void(int)> presetMenuResultHandler(Processor& processor, juce::Component& button,
                                                 std::vector<std::string> ids)
{
    return [&processor, safeButton = juce::Component::SafePointer<juce::Component>(&button),
            ids = std::move(ids)](int result)
    {
        if (safeButton == nullptr) return;
        if (isPresetAction(result))
        {
            auto* host = safeButton->getParentComponent();
            runPresetAction(processor, host != nullptr ? *host : *safeButton, PresetAction(result));
            return;
        }
        if (result <= 0 || result > int(ids.size())) return;
        if (const auto* preset = processor.presetLibrary.findPreset(ids[size_t(result - 1)]))
            processor.applyPreset(*preset);
    };
}

// Makes a click on the button open the preset menu for the processor, with the user-preset items at its
// end (their dialogs open in the button's parent). The user list is read again first when a preset
// folder changed. A button that carries the property "menuLook" lends the menu its look-and-feel.
template <typename Processor> void setUpPresetMenu(Processor& processor, juce::TextButton& button)
{
    button.onClick = [&processor, &button]
    {
        if (!button.isShowing()) return;
        processor.refreshUserPresetsIfChanged();
        const std::string current = processor.currentPresetId;
        juce::PopupMenu menu;
        auto ids = buildPresetMenu(processor.presetLibrary, current, menu);
        addPresetActions(menu, processor.presetLibrary, current);
        if (button.getProperties().contains("menuLook")) menu.setLookAndFeel(&button.getLookAndFeel());
        menu.showMenuAsync(
            juce::PopupMenu::Options().withTargetComponent(&button).withMinimumWidth(button.getWidth()),
            presetMenuResultHandler(processor, button, std::move(ids)));
    };
}

} // namespace ostria::gui
