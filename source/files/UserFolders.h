#pragma once

// The desktop's base-folder rule, shared by the presets, the standalone's settings and the editor's
// tuning chooser: an XDG folder variable ($XDG_CONFIG_HOME, $XDG_DATA_HOME) counts only when it holds
// an absolute path; unset, empty or relative (invalid for the desktop, and ignored by the install
// scripts too), the folder under the home directory applies.

#include <juce_core/juce_core.h>

namespace ostria
{

// `value` when it is an absolute path, else `homeDefault`.
juce::File xdgFolder(const juce::String& value, const juce::File& homeDefault);

// The same for the environment variable `variable`.
juce::File xdgFolderFromEnvironment(const char* variable, const juce::File& homeDefault);

} // namespace ostria
