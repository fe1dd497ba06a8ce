#pragma once

// The standalone's settings file: where it lies on this desktop, how it is read (only as a whole
// file of ours; anything else is set aside under a name of its own and never written over) and how
// it is written (through a checked, synced temporary renamed over the old file, so a failed save
// leaves the old file as it was).

#include "files/SafeFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <string>
#include <string_view>

namespace ostria::gui
{

// The user's configuration folder: $XDG_CONFIG_HOME when it is set to an absolute path (the desktop
// convention), otherwise ~/.config.
juce::File userConfigFolder();

// "Quillmere Violin.settings" in userConfigFolder().
juce::File settingsFileLocation();

// What a settings file's text holds. `ours` is false for text that is not a whole settings file
// (not XML the framework's reader can parse safely, cut off, another root element); `values` then is
// empty. `dropped` names the values of an otherwise good file that the program could not use.
struct SettingsText
{
    bool ours = false;
    juce::StringPairArray values{false};
    juce::StringArray dropped;
};
SettingsText parseSettingsText(std::string_view bytes);

// The framework's XML property-file format: values that are XML are stored as child elements.
std::string formatSettingsText(const juce::StringPairArray& values);

// The application's settings: a property set read from its file at construction and written 3 s
// after the last change and when asked (its owner saves before it goes; destruction does not). At
// construction, stale temporaries of earlier saves are removed; a file that is not ours whole is set aside
// (the values that could be used are kept and the rest start from defaults); a file that cannot be read,
// written or set aside, or is no regular file, is left exactly as it is and nothing is saved over it.
class SettingsFile : public juce::PropertySet, private juce::Timer
{
  public:
    explicit SettingsFile(const juce::File& file, WriteCall write = ::write,
                          int millisecondsBeforeSaving = 3000);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }
    // Where a damaged file was put at this start; a null File when nothing was set aside.
    const juce::File& getSetAsideFile() const noexcept { return setAsideFile; }
    // False when the file is left alone: nothing is ever written.
    bool isSaving() const noexcept { return saving; }

    // Writes the file now. False when saving is off, or when the write failed: then the old file is
    // as it was, getLastError() says why and onSaveFailed has been told.
    bool save();
    bool saveIfNeeded();
    bool needsToBeSaved() const noexcept { return needsWriting; }
    const juce::String& getLastError() const noexcept { return lastError; }

    // Drops a value the program found it could not use after start-up (a state the processor
    // refused) and sets the file aside as it was, as if the value had been found damaged on reading.
    void discardDamagedValue(const juce::String& key);

    std::function<void(const juce::String& message)> onSaveFailed;

  private:
    void propertyChanged() override;
    void timerCallback() override;
    void load();
    void setAside(const juce::String& why);

    juce::File file;
    WriteCall writeCall;
    int delayMs;
    juce::File setAsideFile;
    juce::String lastError;
    bool saving = true;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE(SettingsFile)
};

// Run once the processor exists and has been given the saved state: a "filterState" that does not
// decode, or that `accepts` refuses, is damage like any other (dropped, the file set aside).
void checkSavedState(SettingsFile& settings, const std::function<bool(const juce::MemoryBlock&)>& accepts);

} // namespace ostria::gui
