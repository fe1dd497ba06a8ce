/*
 * Proposes where state files go and moves a processor's state between memory and a file as raw
 * bytes. Saving writes getStateInformation's bytes through replaceFileContents. Loading reads a
 * regular file up to a size cap and hands the bytes to a restore callback. Each call returns an
 * empty string on success and a readable message otherwise.
 */
#include "StateFiles.h"

#include "files/SafeFiles.h"

#include <unistd.h>

namespace ostria::gui
{
namespace
{
// A state is a few kilobytes; anything far larger is no state of ours.
constexpr size_t kMaxStateBytes = size_t{8} << 20;
} // namespace

juce::File proposedStateFile(const juce::File& lastFile)
{
    if (lastFile.existsAsFile()) return lastFile;
    // The last path is reused when it exists. A missing file lying in an existing folder gives
    // that folder's default name. A null path or a missing folder falls back to the documents
    // folder.
    auto folder = lastFile.isDirectory() ? lastFile : lastFile.getParentDirectory();
    if (lastFile == juce::File() || !folder.isDirectory())
        folder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return folder.getChildFile(juce::String("Quillmere Violin") + kStateFileExtension);
}

juce::File withStateExtension(const juce::File& chosen)
{
    // An existing file chosen without the extension is kept as chosen. A new name like "take1"
    // becomes its sibling "take1" plus the extension.
    if (chosen == juce::File() || chosen.hasFileExtension(kStateFileExtension) || chosen.exists())
        return chosen;
    return chosen.getSiblingFile(chosen.getFileName() + kStateFileExtension);
}

juce::String saveStateFile(juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const auto failure = replaceFileContents(
        file, std::string_view(static_cast<const char*>(state.getData()), state.getSize()),
        [](int fd, const void* data, size_t size) { return ::write(fd, data, size); });
    return failure.isEmpty() ? juce::String() : "The state was not saved: " + failure;
}

juce::String loadStateFile(const juce::File& file, const std::function<bool(const void*, int)>& restore)
{
    std::string bytes;
    switch (readRegularFile(file, kMaxStateBytes, bytes))
    {
    case ReadOutcome::read:
        break;
    case ReadOutcome::missing:
        return file.getFullPathName() + " does not exist.";
    case ReadOutcome::unreadable:
        return file.getFullPathName() + " cannot be read.";
    case ReadOutcome::notRegular:
        return file.getFullPathName() + " is not a file.";
    case ReadOutcome::tooLarge:
        return file.getFullPathName() + " is too large to be a saved state.";
    }
    // The size fits in int, since reads are capped at 8 MiB. A refused restore leaves the
    // processor unchanged.
    if (!restore(bytes.data(), int(bytes.size())))
        return file.getFullPathName() + " is not a saved state of Quillmere Violin; nothing was changed.";
    return {};
}

} // namespace ostria::gui
