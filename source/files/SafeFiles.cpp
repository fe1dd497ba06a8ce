#include "SafeFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace ostria::gui
{
namespace
{
// Symbolic links followed before a chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;
constexpr int kMaxAsideNumber = 9999;

juce::String reasonFor(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}

// The path that a write to `path` really changes: symbolic links followed to their final target,
// which need not exist yet. Nothing for a loop or a link that cannot be read.
std::optional<std::string> resolveLinks(std::string path, int& error)
{
    for (int hop = 0; hop < kMaxLinkHops; ++hop)
    {
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0)
        {
            if (errno == ENOENT) return path;
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) return path;

        std::string link(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const auto length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || size_t(length) >= link.size())
        {
            error = length < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        link.resize(size_t(length));
        if (link.empty() || link.front() != '/') link = path.substr(0, path.find_last_of('/') + 1) + link;
        path = std::move(link);
    }
    error = ELOOP;
    return std::nullopt;
}

bool isHexName(std::string_view text)
{
    if (text.empty() || text.size() > 8) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Our temporaries for "<stem><extension>" are "<stem>_temp<1 to 8 lower-case hex digits><extension>"
// (the framework's temporary-file naming, which earlier versions of the program saved with).
bool isTemporaryName(const juce::String& name, const juce::String& stem, const juce::String& extension)
{
    const auto prefix = stem + "_temp";
    if (!name.startsWith(prefix) || !name.endsWith(extension)) return false;
    const int hexLength = name.length() - prefix.length() - extension.length();
    return hexLength > 0 &&
           isHexName(name.substring(prefix.length(), prefix.length() + hexLength).toStdString());
}

juce::File temporaryBeside(const juce::File& target)
{
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(juce::Random::getSystemRandom().nextInt()));
    return target.getSiblingFile(target.getFileNameWithoutExtension() + "_temp" + juce::String(hex) +
                                 target.getFileExtension());
}

// Moves `from` to `to` unless `to` exists; sets errno to EEXIST when it does.
bool renameWithoutReplacing(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a hard link cannot replace a name either.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}
} // namespace

ReadOutcome readRegularFile(const juce::File& file, size_t maxBytes, std::string& bytes)
{
    // Non-blocking, so that a FIFO put in the file's place cannot hang the start.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::unreadable;
    struct stat info
    {
    };
    ReadOutcome outcome = ReadOutcome::read;
    if (::fstat(fd, &info) != 0)
        outcome = ReadOutcome::unreadable;
    else if (!S_ISREG(info.st_mode))
        outcome = ReadOutcome::notRegular;
    else if (size_t(info.st_size) > maxBytes)
        outcome = ReadOutcome::tooLarge;
    else
    {
        // Read to the end, not to the size seen: a file that grew meanwhile is still caught by the cap.
        char chunk[1 << 16];
        for (;;)
        {
            const auto n = ::read(fd, chunk, sizeof(chunk));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
            {
                outcome = ReadOutcome::unreadable;
                break;
            }
            if (n == 0) break;
            if (bytes.size() + size_t(n) > maxBytes)
            {
                outcome = ReadOutcome::tooLarge;
                break;
            }
            bytes.append(chunk, size_t(n));
        }
    }
    ::close(fd);
    return outcome;
}

juce::String replaceFileContents(const juce::File& file, std::string_view bytes, const WriteCall& write)
{
    int error = 0;
    const auto resolved = resolveLinks(file.getFullPathName().toStdString(), error);
    if (!resolved) return "cannot follow " + file.getFullPathName() + ": " + reasonFor(error);
    const juce::File target(juce::String::fromUTF8(resolved->c_str()));

    struct stat old
    {
    };
    const bool hadOld = ::stat(resolved->c_str(), &old) == 0;
    // A device or FIFO is no file of ours to replace.
    if (hadOld && !S_ISREG(old.st_mode)) return target.getFullPathName() + " is not a regular file";

    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = temporaryBeside(target);
        fd = ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return "cannot create a file beside " + target.getFullPathName() + ": " + reasonFor(errno);

    // Held until the rename, so that a start meanwhile does not take this for a killed save's.
    ::flock(fd, LOCK_EX);
    if (hadOld) ::fchmod(fd, old.st_mode & 07777);

    juce::String failure;
    for (size_t done = 0; done < bytes.size() && failure.isEmpty();)
    {
        const auto n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failure = "cannot write " + target.getFullPathName() + ": " + reasonFor(n < 0 ? errno : ENOSPC);
        else
            done += size_t(n);
    }
    if (failure.isEmpty() && ::fsync(fd) != 0)
        failure = "cannot write " + target.getFullPathName() + " to the disk: " + reasonFor(errno);
    if (failure.isEmpty() && ::rename(temporary.getFullPathName().toRawUTF8(), resolved->c_str()) != 0)
        failure = "cannot replace " + target.getFullPathName() + ": " + reasonFor(errno);

    if (failure.isNotEmpty()) ::unlink(temporary.getFullPathName().toRawUTF8());
    ::close(fd);
    if (failure.isNotEmpty()) return failure;

    // The rename itself lasts once the folder is on the disk too.
    const int folder =
        ::open(target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

int removeStaleTemporaries(const juce::File& file)
{
    juce::Array<juce::File> targets{file};
    int error = 0;
    if (const auto resolved = resolveLinks(file.getFullPathName().toStdString(), error))
        targets.addIfNotAlreadyThere(juce::File(juce::String::fromUTF8(resolved->c_str())));

    int removed = 0;
    for (const auto& target : targets)
    {
        const auto stem = target.getFileNameWithoutExtension();
        const auto extension = target.getFileExtension();
        for (const auto& entry :
             juce::RangedDirectoryIterator(target.getParentDirectory(), false, "*", juce::File::findFiles))
        {
            const auto candidate = entry.getFile();
            if (!isTemporaryName(candidate.getFileName(), stem, extension)) continue;
            const auto path = candidate.getFullPathName().toRawUTF8();
            const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat info
            {
            };
            // A running save holds its temporary locked; one that was killed holds nothing.
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::unlink(path) == 0)
                ++removed;
            ::close(fd);
        }
    }
    return removed;
}

juce::File setFileAside(const juce::File& file)
{
    int error = 0;
    const auto resolved = resolveLinks(file.getFullPathName().toStdString(), error);
    if (!resolved) return {};
    const juce::File target(juce::String::fromUTF8(resolved->c_str()));
    for (int number = 1; number <= kMaxAsideNumber; ++number)
    {
        const auto aside = target.getSiblingFile(target.getFileName() + ".malformed" +
                                                 (number > 1 ? "." + juce::String(number) : juce::String()));
        if (renameWithoutReplacing(resolved->c_str(), aside.getFullPathName().toRawUTF8())) return aside;
        if (errno != EEXIST) return {};
    }
    return {};
}

} // namespace ostria::gui
