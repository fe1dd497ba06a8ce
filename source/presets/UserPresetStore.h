#pragma once

// Writing the user's presets: saving, renaming and deleting ".violinpreset" files in the user preset
// folder, each file replaced atomically and never a file outside that folder.

#include "Preset.h"
#include "files/SafeFiles.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace ostria
{

// The preset as the JSON object the library reads: name, category, description and tags when it has
// them, and every parameter value (real values, choices by index) written so that it reads back exactly.
std::string presetFileText(const Preset& preset);

// A file name (without extension) for a preset name that is safe in any folder: path separators,
// control and invisible characters and characters other systems refuse become "_", leading and trailing
// dots and blanks go (so never "." or ".." or a hidden file), at most kMaxStemBytes bytes of whole
// characters, "Preset" when nothing is left. Letters of every script are kept.
juce::String presetFileStem(const std::string& name);
inline constexpr size_t kMaxStemBytes = 200;

// The name as a preset file holds it: trimmed of blanks. Empty when it cannot be a preset name (blank,
// not UTF-8, or too long for a preset file).
std::string cleanPresetName(const std::string& name);

// What a change did: the file written (or removed), or the reason it failed, one line for the player.
struct PresetFileOutcome
{
    juce::File file;
    juce::String error;
    bool ok() const { return error.isEmpty(); }
};

class UserPresetStore
{
  public:
    // `presetFolder` is the folder holding "Presets" (the library's `folder`); presets read from
    // `otherFolders` (the library's earlier folders) may be overwritten, renamed and deleted too.
    explicit UserPresetStore(juce::File presetFolder, std::vector<juce::File> otherFolders = {});

    // "<presetFolder>/Presets", where new presets go.
    juce::File presetsFolder() const;

    // A new file for the preset, its name derived from the preset's and made unique in the folder.
    PresetFileOutcome saveNew(Preset preset) const;
    // Replaces an existing preset file of the folders with the preset; a failure leaves it as it was.
    PresetFileOutcome overwrite(const juce::File& file, Preset preset) const;
    // The preset under a new name: written to a new file, and only then the old file removed.
    PresetFileOutcome rename(const juce::File& file, Preset preset, const std::string& newName) const;
    // Removes the preset file (a link: the link alone, never what it points at).
    PresetFileOutcome remove(const juce::File& file) const;

    // True when `file` is a preset file directly inside one of the folders.
    bool isPresetFile(const juce::File& file) const;

    // The write(2) the saves use; tests put in one that fails.
    gui::WriteCall write;

  private:
    juce::File folder;
    std::vector<juce::File> others;
};

} // namespace ostria
