#pragma once

#include <unistd.h>

#include <juce_core/juce_core.h>

#include <string>

namespace ostria::testing
{

// A preset folder of its own under the system's temporary folder, removed again at the end of the
// test, so that tests never read or write the user's real presets.
struct TempPresetFolder
{
    TempPresetFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("qv-preset-folder-" + juce::String(int(getpid())), "", false))
    {
        presets().createDirectory();
    }
    ~TempPresetFolder() { folder.deleteRecursively(); }
    TempPresetFolder(const TempPresetFolder&) = delete;
    TempPresetFolder& operator=(const TempPresetFolder&) = delete;

    juce::File presets() const { return folder.getChildFile("Presets"); }

    // Writes one file into "Presets" and returns it.
    juce::File write(const std::string& fileName, const std::string& bytes) const
    {
        auto file = presets().getChildFile(fileName);
        file.replaceWithData(bytes.data(), bytes.size());
        return file;
    }

    juce::File folder;
};

} // namespace ostria::testing
