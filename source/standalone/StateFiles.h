#pragma once

// The standalone's state files ("Save current state…", "Load a saved state…" in "Options"): the name
// and folder the save proposes, the files' own extension, and saving and loading with a message for
// the player when either fails.

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostria::gui
{

inline constexpr const char* kStateFileExtension = ".violinstate";

// What the save proposes: the last state file itself; inside the last folder (or the documents folder
// when there was none, or it is gone) a file named after the instrument with the extension.
juce::File proposedStateFile(const juce::File& lastFile);

// The chosen name with the extension added when it has none of its own.
juce::File withStateExtension(const juce::File& chosen);

// Writes the processor's state atomically (a failure keeps the old file). Empty on success, else what
// to tell the player.
juce::String saveStateFile(juce::AudioProcessor& processor, const juce::File& file);

// Reads a state file and gives it to the processor through `restore` (false: the instrument refused it,
// and nothing changed). Empty on success, else what to tell the player.
juce::String loadStateFile(const juce::File& file, const std::function<bool(const void*, int)>& restore);

} // namespace ostria::gui
