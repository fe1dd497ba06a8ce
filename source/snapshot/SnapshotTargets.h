#pragma once

#include "OstriaViolinProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostria::snapshot
{

// One thing violin-snapshot can draw: a name for --component, and a function that builds it, sized at
// its place in the editor, over a processor that already holds the wanted state.
struct Target
{
    const char* name;
    const char* description;
    std::function<std::unique_ptr<juce::Component>(OstriaViolinProcessor&)> make;
};

const std::vector<Target>& targets();

// Opens the settings page of an editor made by the "editor" target; other components are left alone.
void openSettingsPage(juce::Component& component);

// The other-copy notice of an editor, shown with a made-up other copy.
void showCopyNotice(juce::Component& component);

// Opens the typed-value field over the editor's knob or slider with that component ID (a parameter id);
// false when there is none.
bool openValueEntry(juce::Component& component, const juce::String& id);

// Shows the tooltip of the editor's control with that component ID or title, as the pointer resting on
// it shows it; false when there is no such control with a tip.
bool showTooltip(juce::Component& component, const juce::String& idOrTitle);

} // namespace ostria::snapshot
