#pragma once

// Replacing a file so that nothing is lost on the way: a checked, synced temporary renamed over it;
// keeping a damaged file under a name of its own; removing what a killed save left; reading a file
// only when it is a regular one of sensible size.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <unistd.h>

namespace ostria::gui
{

// The write(2) call the saves use; tests put in one that fails part way.
using WriteCall = std::function<ssize_t(int fd, const void* data, size_t size)>;

// Replaces the contents of `file` with `bytes`: written to a temporary beside the file (every byte
// checked, flushed to the disk), then renamed over it. A symbolic link is followed and its target
// replaced, so the link keeps pointing at it; a missing target is created. Returns an empty string on
// success, else the reason, and then the old file is untouched and no temporary is left.
juce::String replaceFileContents(const juce::File& file, std::string_view bytes, const WriteCall& write);

// Removes temporaries that a save into `file` left when it was killed: only names of the exact form
// the saves use ("<name>_temp<hex><extension>" beside the file or its link target), and only those no
// running save holds. Returns how many were removed.
int removeStaleTemporaries(const juce::File& file);

// Renames `file` (its link target, for a link) to "<name>.malformed", or ".malformed.2", ".3", ...
// when that exists: an earlier copy is never replaced. Returns the new file, or a null File.
juce::File setFileAside(const juce::File& file);

enum class ReadOutcome
{
    missing,
    read,
    unreadable, // no permission or an I/O error
    notRegular, // a directory, FIFO or device: never read
    tooLarge,   // more than the given bytes
};

// Reads the whole file (following links) into `bytes` when it is a regular file of at most
// `maxBytes`. Opened without blocking, so a FIFO in its place cannot hang the caller.
ReadOutcome readRegularFile(const juce::File& file, size_t maxBytes, std::string& bytes);

} // namespace ostria::gui
