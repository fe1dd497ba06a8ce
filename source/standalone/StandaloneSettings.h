#pragma once

// Where the standalone keeps its settings file on this desktop, and the checks that keep a damaged or
// foreign settings file from hurting the program.

#include <juce_data_structures/juce_data_structures.h>

namespace ostria::gui
{

// The user's configuration folder: $XDG_CONFIG_HOME when it is set to an absolute path (the desktop
// convention), otherwise ~/.config.
juce::File userConfigFolder();

// The settings file's storage options: "Quillmere Violin.settings", XML, saved 3 s after a change.
// On Linux the file lies directly in userConfigFolder().
juce::PropertiesFile::Options makeSettingsOptions();

// Run before the file is opened. A file the framework's XML reader cannot read safely is moved aside
// (to "<name>.malformed") so the program starts from defaults; a file that exists but cannot be read
// or written switches saving off, so it is left exactly as it is. Returns the options to open with.
juce::PropertiesFile::Options guardSettingsFile(juce::PropertiesFile::Options options);

// Run after the file is opened: removes values that the holder and window would parse unsafely
// (an "audioSetup" that is no safe XML text, window positions that are no plain integers).
void dropUnsafeSettings(juce::PropertySet& settings);

} // namespace ostria::gui
