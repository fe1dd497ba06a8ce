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

} // namespace ostria::snapshot
