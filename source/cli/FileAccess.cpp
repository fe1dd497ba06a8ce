#include "FileAccess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ostria::cli
{
namespace
{
std::string reason(int errorNumber)
{
    return std::strerror(errorNumber);
}

// Names the signal handler removes. A slot is filled before its file is created and emptied after
// the file is renamed or removed, so the handler never misses a file of this run; at worst it removes
// a name that does not exist.
struct CleanupSlot
{
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 armed
    char path[PATH_MAX] = {};
};
CleanupSlot cleanupSlots[4];
// Standard output that is a regular file is cut back to `truncateOffset` (set before `truncateFd`).
std::atomic<int> truncateFd{-1};
off_t truncateOffset = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");

int armCleanup(const std::string& path)
{
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < int(std::size(cleanupSlots)); ++i)
    {
        int expected = 0;
        if (!cleanupSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
        cleanupSlots[i].state.store(2);
        return i;
    }
    return -1;
}

void disarmCleanup(int slot)
{
    if (slot >= 0) cleanupSlots[slot].state.store(0);
}

constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

extern "C" void removeUnfinishedOutputs(int signalNumber)
{
    // Only async-signal-safe calls here.
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.state.load() == 2) ::unlink(slot.path);
    if (const int fd = truncateFd.load(); fd >= 0)
        if (::ftruncate(fd, truncateOffset) != 0)
        {
            // Nothing more can be done for it while the program ends.
        }
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    // Delivered with its default action as soon as this handler returns (it is blocked until then).
    ::raise(signalNumber);
}

bool writeAll(int fd, const uint8_t* data, size_t size, int& errorNumber)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            errorNumber = errno;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

constexpr size_t kBufferBytes = 1 << 16;

// The name a chain of symbolic links ends at, whether that file exists or not; the path itself when
// it is no link. A relative link is read from the folder that holds it.
std::string followLinks(std::string path)
{
    // The system's own limit: a longer chain fails to open anyway.
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target) return path;
        const std::filesystem::path next(std::string(target, size_t(n)));
        path =
            next.is_absolute() ? next.string() : (std::filesystem::path(path).parent_path() / next).string();
    }
    return path;
}
} // namespace

std::string readRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes,
                            const char* tooLargeWhat)
{
    bytes.clear();
    const std::string prefix = "cannot read '" + path + "': ";
    // Not blocking: opening a FIFO must not wait for a writer before the file's type is known.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return prefix + reason(errno);
    struct CloseOnExit
    {
        int fd;
        ~CloseOnExit() { ::close(fd); }
    } closer{fd};

    struct stat st = {};
    if (::fstat(fd, &st) != 0) return prefix + reason(errno);
    if (S_ISDIR(st.st_mode)) return prefix + "it is a directory";
    if (!S_ISREG(st.st_mode)) return prefix + "not a regular file";
    const std::string tooLarge = "'" + path + "' is too large for " + tooLargeWhat + " (more than " +
                                 std::to_string(maxBytes >> 20) + " MiB)";
    if (uint64_t(st.st_size) > maxBytes) return tooLarge;

    // Some files report a size of 0 and still have contents: read until the end, one byte past the
    // limit at most.
    bytes.resize(std::max<size_t>(size_t(st.st_size), 4096));
    size_t used = 0;
    for (;;)
    {
        if (used == bytes.size()) bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            const int error = errno;
            bytes.clear();
            return prefix + reason(error);
        }
        if (n == 0) break;
        used += size_t(n);
        if (used > maxBytes)
        {
            bytes.clear();
            return tooLarge;
        }
    }
    bytes.resize(used);
    return {};
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa = {}, sb = {};
    const bool aExists = ::stat(a.c_str(), &sa) == 0;
    const bool bExists = ::stat(b.c_str(), &sb) == 0;
    if (aExists && bExists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aExists != bExists) return false;
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
    const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
    return !ea && !eb && ca == cb;
}

void installCleanupOnSignals()
{
    for (const int signalNumber : kCleanupSignals)
    {
        struct sigaction previous = {};
        if (::sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = removeUnfinishedOutputs;
        sigemptyset(&action.sa_mask);
        for (const int other : kCleanupSignals)
            sigaddset(&action.sa_mask, other);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

PendingFile::PendingFile(std::string target) : targetPath(std::move(target)) {}

PendingFile::~PendingFile()
{
    if (fd >= 0 && mode != Mode::standardOutput) ::close(fd);
    if (!committed && mode == Mode::replace)
    {
        ::unlink(tempPath.c_str());
        disarmCleanup(cleanupSlot);
    }
    if (!committed && startOffset >= 0)
    {
        if (::ftruncate(STDOUT_FILENO, startOffset) != 0)
        {
            // The run fails anyway and has said why.
        }
        truncateFd.store(-1);
    }
}

bool PendingFile::fail(int errorNumber)
{
    return fail(reason(errorNumber));
}

bool PendingFile::fail(const std::string& why)
{
    failure = (mode == Mode::standardOutput ? std::string("cannot write to standard output")
                                            : "cannot write '" + targetPath + "'") +
              ": " + why;
    return false;
}

bool PendingFile::open(std::string& error)
{
    const bool opened = [this]
    {
        if (targetPath == "-")
        {
            mode = Mode::standardOutput;
            struct stat st = {};
            if (::fstat(STDOUT_FILENO, &st) != 0) return fail(errno);
            if (::isatty(STDOUT_FILENO)) return fail("it is a terminal (redirect it or give a file name)");
            fd = STDOUT_FILENO;
            if (S_ISREG(st.st_mode))
            {
                // Opened for appending (">>"), the offset reads 0 until the first write lands at the
                // end: this run starts at the file's present size.
                const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
                startOffset =
                    flags >= 0 && (flags & O_APPEND) != 0 ? st.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
                if (startOffset >= 0)
                {
                    truncateOffset = startOffset;
                    truncateFd.store(STDOUT_FILENO);
                }
            }
            return true;
        }

        struct stat st = {};
        const bool exists = ::stat(targetPath.c_str(), &st) == 0;
        if (exists)
        {
            if (S_ISDIR(st.st_mode)) return fail("it is a directory");
            if (!S_ISREG(st.st_mode))
            {
                // A device or FIFO is written as it is: replacing it would destroy it.
                mode = Mode::direct;
                fd = ::open(targetPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
                return fd >= 0 || fail(errno);
            }
        }
        else if (errno != ENOENT)
        {
            return fail(errno);
        }

        mode = Mode::replace;
        // A link keeps its place: the file it names is replaced, or created when it does not exist yet.
        finalPath = followLinks(targetPath);
        const std::filesystem::path final(finalPath);
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            std::string name = "." + final.filename().string() + "." + std::to_string(::getpid()) + "." +
                               std::to_string(counter++) + ".tmp";
            if (name.size() > NAME_MAX)
                name =
                    ".violin-render." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
            tempPath = (final.parent_path() / name).string();
            cleanupSlot = armCleanup(tempPath);
            fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0)
            {
                // The new file keeps the old one's permissions (a private file stays private).
                if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
                return true;
            }
            const int openError = errno;
            disarmCleanup(cleanupSlot);
            cleanupSlot = -1;
            if (openError != EEXIST)
            {
                mode = Mode::none;
                return fail(openError);
            }
        }
        mode = Mode::none;
        return fail("no free temporary name beside it");
    }();
    if (!opened) error = failure;
    return opened;
}

bool PendingFile::flushBuffer()
{
    int error = 0;
    if (!buffer.empty() && !writeAll(fd, buffer.data(), buffer.size(), error)) return fail(error);
    buffer.clear();
    return true;
}

bool PendingFile::write(const void* data, size_t bytes)
{
    if (fd < 0) return failure.empty() ? fail("it is not open") : false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (buffer.size() + bytes > kBufferBytes)
    {
        if (!flushBuffer()) return false;
        if (bytes >= kBufferBytes)
        {
            int error = 0;
            return writeAll(fd, p, bytes, error) || fail(error);
        }
    }
    buffer.insert(buffer.end(), p, p + bytes);
    return true;
}

bool PendingFile::commit(std::string& error)
{
    const bool done = [this]
    {
        if (fd < 0) return failure.empty() ? fail("it is not open") : false;
        if (!flushBuffer()) return false;
        if (mode == Mode::standardOutput)
        {
            fd = -1;
            return true;
        }
        // The new contents are on the disk before they take the old file's place.
        if (mode == Mode::replace && ::fsync(fd) != 0) return fail(errno);
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) return fail(errno);
        if (mode == Mode::replace && ::rename(tempPath.c_str(), finalPath.c_str()) != 0) return fail(errno);
        return true;
    }();
    if (!done)
    {
        error = failure;
        return false;
    }
    committed = true;
    disarmCleanup(cleanupSlot);
    if (startOffset >= 0) truncateFd.store(-1);
    return true;
}

} // namespace ostria::cli
