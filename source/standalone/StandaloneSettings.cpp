#include "StandaloneSettings.h"

#include "InputGuards.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace ostria::gui
{
namespace
{
// A real settings file is a few kilobytes; anything this large is not ours.
constexpr size_t kMaxSettingsBytes = size_t{4} << 20;
// Symbolic links followed before a chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;
constexpr int kMaxAsideNumber = 9999;

const juce::String kRootTag = "PROPERTIES";
const juce::String kValueTag = "VALUE";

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

enum class ReadOutcome
{
    missing,
    read,
    unreadable, // no permission or an I/O error: left alone
    notRegular, // a directory, FIFO or device: left alone, never opened for reading in earnest
    tooLarge,
};

ReadOutcome readWholeFile(const juce::File& file, std::string& bytes)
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
    else if (size_t(info.st_size) > kMaxSettingsBytes)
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
            if (bytes.size() + size_t(n) > kMaxSettingsBytes)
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

// A window position is a screen coordinate; anything else would place the window at random.
bool isPlainCoordinate(const juce::String& text)
{
    const auto value = text.trim();
    const auto digits = value.startsWithChar('-') ? value.substring(1) : value;
    return digits.isNotEmpty() && digits.length() <= 6 && digits.containsOnly("0123456789");
}

std::string_view utf8View(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

// Whether the holder and window can use a value as they read it.
bool isUsableValue(const juce::String& key, const juce::String& value)
{
    if (value.isEmpty()) return true;
    // The holder decodes it with the framework's base-64 reader, which trusts the stated size.
    if (key == "filterState") return isSafeBase64Block(utf8View(value));
    if (key == "audioSetup") return isSafeXmlText(utf8View(value));
    if (key == "windowX" || key == "windowY") return isPlainCoordinate(value);
    return true;
}

void report(const juce::String& message)
{
    std::cerr << "Quillmere Violin: " << message << std::endl;
}
} // namespace

juce::File userConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File(juce::String::fromUTF8(xdg));
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
}

juce::File settingsFileLocation()
{
    return userConfigFolder().getChildFile("Quillmere Violin.settings");
}

SettingsText parseSettingsText(std::string_view bytes)
{
    SettingsText result;
    // The reader stops at a zero byte; text after one would be silently lost on the next save.
    if (bytes.find('\0') != std::string_view::npos || !isSafeXmlText(bytes)) return result;

    juce::XmlDocument document(juce::String::fromUTF8(bytes.data(), int(bytes.size())));
    const auto root = document.getDocumentElement();
    // Tag names are compared exactly: the framework's hasTagName ignores case and namespaces.
    if (root == nullptr || document.getLastParseError().isNotEmpty() || root->getTagName() != kRootTag)
        return result;

    result.ours = true;
    for (const auto* element : root->getChildWithTagNameIterator(kValueTag))
    {
        const auto name = element->getStringAttribute("name");
        if (name.isEmpty()) continue;
        const auto* child = element->getFirstChildElement();
        const auto value = child != nullptr
                               ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : element->getStringAttribute("val");
        if (isUsableValue(name, value))
            result.values.set(name, value);
        else
            result.dropped.add(name);
    }
    return result;
}

std::string formatSettingsText(const juce::StringPairArray& values)
{
    juce::XmlElement root(kRootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = root.createNewChildElement(kValueTag);
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];
        element->setAttribute("name", key);
        // A value that is XML is kept as an element (the holder's device set-up); the framework's
        // parser only sees text that it can read safely.
        std::unique_ptr<juce::XmlElement> child;
        if (value.trimStart().startsWithChar('<') && isSafeXmlText(utf8View(value)))
            child = juce::parseXML(value);
        if (child != nullptr)
            element->addChildElement(child.release());
        else
            element->setAttribute("val", value);
    }
    return root.toString().toStdString();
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

SettingsFile::SettingsFile(const juce::File& fileToUse, WriteCall write, int millisecondsBeforeSaving)
    : juce::PropertySet(false), file(fileToUse), writeCall(std::move(write)),
      delayMs(millisecondsBeforeSaving)
{
    removeStaleTemporaries(file);
    load();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
}

void SettingsFile::load()
{
    std::string bytes;
    const auto outcome = readWholeFile(file, bytes);
    if (outcome == ReadOutcome::missing) return;
    if (outcome == ReadOutcome::unreadable || outcome == ReadOutcome::notRegular)
    {
        saving = false;
        return;
    }

    // A file the user has made read-only is read as far as it can be and never changed.
    if (::access(file.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        saving = false;
        if (outcome == ReadOutcome::read) getAllProperties() = parseSettingsText(bytes).values;
        return;
    }
    if (outcome == ReadOutcome::tooLarge)
    {
        setAside("it is too large to be a settings file");
        return;
    }
    // An empty file holds nothing that could be lost: it is simply written over.
    if (bytes.empty()) return;

    const auto text = parseSettingsText(bytes);
    if (!text.ours)
    {
        setAside("it is not a whole settings file");
        return;
    }
    getAllProperties() = text.values;
    if (!text.dropped.isEmpty()) setAside("these values are damaged: " + text.dropped.joinIntoString(", "));
}

void SettingsFile::setAside(const juce::String& why)
{
    if (!saving || setAsideFile != juce::File()) return;
    setAsideFile = setFileAside(file);
    if (setAsideFile == juce::File())
    {
        // Nothing may be written over a file that could not be kept: the program runs on defaults.
        saving = false;
        getAllProperties().clear();
        report("the settings file " + file.getFullPathName() + " cannot be used (" + why +
               ") and cannot be set aside; it is left as it is and nothing is saved.");
        return;
    }
    report("the settings file " + file.getFullPathName() + " cannot be used (" + why + "); it is kept as " +
           setAsideFile.getFullPathName() + ".");
    // What could be read is written back soon, so it is not lost if the program does not quit cleanly.
    needsWriting = true;
    if (delayMs > 0) startTimer(delayMs);
}

void SettingsFile::discardDamagedValue(const juce::String& key)
{
    setAside("the value \"" + key + "\" is damaged");
    removeValue(key);
}

bool SettingsFile::save()
{
    stopTimer();
    if (!saving) return false;
    if (!file.getParentDirectory().createDirectory())
        lastError = "cannot create the folder " + file.getParentDirectory().getFullPathName();
    else
        lastError = replaceFileContents(file, formatSettingsText(getAllProperties()), writeCall);
    if (lastError.isEmpty())
    {
        needsWriting = false;
        return true;
    }
    if (onSaveFailed) onSaveFailed(lastError);
    return false;
}

bool SettingsFile::saveIfNeeded()
{
    return !needsWriting || save();
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
    if (delayMs > 0)
        startTimer(delayMs);
    else
        save();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

void checkSavedState(SettingsFile& settings, const std::function<bool(const juce::MemoryBlock&)>& accepts)
{
    const auto text = settings.getValue("filterState");
    if (text.isEmpty()) return;
    juce::MemoryBlock state;
    if (!isSafeBase64Block(utf8View(text)) || !state.fromBase64Encoding(text) || state.getSize() == 0 ||
        !accepts(state))
        settings.discardDamagedValue("filterState");
}

} // namespace ostria::gui
