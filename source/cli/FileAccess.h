#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostria::cli
{

// Reads a whole regular file of at most `maxBytes`. Returns an empty string on success, otherwise one
// line naming the file and the reason (the system's own words where the system gives one).
std::string readRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes,
                            const char* tooLargeWhat);

// True when the two names lead to the same file, existing or not (links, "./" and ".." followed).
bool sameFile(const std::string& a, const std::string& b);

// Removes the temporary files of unfinished outputs when the program is ended by SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGPIPE or SIGXFSZ, then lets the signal end the program as it would have.
// Signals that were ignored when the program started stay ignored.
void installCleanupOnSignals();

// An output that never leaves a partial file under the target's name:
// - a regular file (or a name not yet taken) is written under its own temporary name beside it and
//   renamed onto the target by commit(); a symbolic link keeps pointing at the file it names;
// - a target that exists and is no regular file (a device such as /dev/null, a FIFO) is written
//   directly and never replaced;
// - "-" is standard output (not a terminal); when that is a regular file, an unfinished run cuts it
//   back to where it started.
class PendingFile
{
  public:
    explicit PendingFile(std::string targetPath);
    ~PendingFile(); // discards an unfinished output as described above
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open(std::string& error);
    // False when the data cannot be written; lastError() then holds the reason.
    bool write(const void* data, size_t bytes);
    // Writes out what is buffered and puts the file in place.
    bool commit(std::string& error);

    const std::string& target() const { return targetPath; }
    // "cannot write 'NAME': REASON" for the last failure.
    const std::string& lastError() const { return failure; }
    bool isStandardOutput() const { return mode == Mode::standardOutput; }

  private:
    enum class Mode
    {
        none,
        replace,
        direct,
        standardOutput
    };
    bool flushBuffer();
    bool fail(int errorNumber);
    bool fail(const std::string& reason);

    std::string targetPath, finalPath, tempPath, failure;
    Mode mode = Mode::none;
    int fd = -1;
    int cleanupSlot = -1;
    bool committed = false;
    off_t startOffset = -1; // standard output that is a regular file: where this run began
    std::vector<uint8_t> buffer;
};

} // namespace ostria::cli
