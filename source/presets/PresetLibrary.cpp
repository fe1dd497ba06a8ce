/*
 * Holds the factory presets parsed from compiled-in JSON and the user presets read from files, and
 * hands them out in list order, in menu order or by id. loadFactoryPresets and loadUserPresets
 * each replace their vector, and the lookups hand out pointers into those vectors, which a later
 * load invalidates. User files go through a non-blocking open and a bounded read before the
 * guarded JSON parser and parsePreset see them.
 */
#include "PresetLibrary.h"

#include "InputGuards.h"
#include "files/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ostria
{
namespace
{
// Name order of the user list: ASCII letters folded to lower case, bytes compared unsigned.
bool nameLess(const Preset& a, const Preset& b)
{
    // Only A-Z fold, and bytes from 0x80 compare above all ASCII: "apple" sorts before "Banana",
    // and "Zeta" before "Éclair", whose lead byte is 0xC3.
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y)
                                        {
                                            auto fold = [](char c)
                                            {
                                                auto u = static_cast<unsigned char>(c);
                                                return (u >= 'A' && u <= 'Z')
                                                           ? static_cast<unsigned char>(u + 32)
                                                           : u;
                                            };
                                            return fold(x) < fold(y);
                                        });
}

bool isExperimental(const Preset& preset)
{
    return std::find(preset.tags.begin(), preset.tags.end(), "experimental") != preset.tags.end();
}

const char* const kPresetFolderPath = "Audio/Presets/Quillmere Audio/Quillmere Violin";

// One user preset file as JSON, or nothing. A FIFO opened for reading waits for a writer, and a
// device may never end: the file is opened without blocking and read only if it is a regular file.
juce::var readPresetFile(const juce::File& file)
{
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer; the Closer then closes the
    // descriptor on every return below.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // UTF-16 text may take twice the bytes of the JSON limit, plus its byte-order mark.
    constexpr size_t maxFileBytes = kMaxJsonTextBytes * 2 + 2;
    struct stat st = {};
    // A file already larger than the limit is rejected before any buffer is allocated;
    // maxFileBytes is 2 * 1048576 + 2 = 2097154.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxFileBytes) return {};

    // Read to the end rather than trusting the size (some files report 0), one byte past the limit
    // at most: that byte tells an oversized file.
    std::string bytes(std::min(size_t(st.st_size) + 4096, maxFileBytes + 1), '\0');
    size_t used = 0;
    for (;;)
    {
        // The buffer never grows past maxFileBytes + 1, so a full buffer at that size means at
        // least 2097155 bytes and the file is dropped; smaller files end on a zero-byte read.
        if (used == bytes.size())
        {
            if (used > maxFileBytes) return {};
            bytes.resize(std::min(bytes.size() * 2, maxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        used += size_t(n);
    }
    return parseJsonBytes({bytes.data(), used});
}

// Reads only direct children of "<folder>/Presets" ending in .violinpreset, following links;
// unreadable files and ones parsePreset rejects are skipped silently.
void readPresetFolder(const juce::File& folder, std::vector<Preset>& into)
{
    const auto files = folder.getChildFile("Presets").findChildFiles(
        juce::File::findFiles, false, "*.violinpreset", juce::File::FollowSymlinks::yes);
    for (const auto& file : files)
    {
        if (auto preset = parsePreset(readPresetFile(file)))
        {
            preset->isUser = true;
            preset->file = file;
            into.push_back(std::move(*preset));
        }
    }
}
} // namespace

juce::File userPresetFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // The folder of the standalone's settings file.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    return xdgFolderFromEnvironment("XDG_CONFIG_HOME", home.getChildFile(".config"))
        .getChildFile(kPresetFolderPath);
#else
    return earlierUserPresetFolder();
#endif
}

juce::File earlierUserPresetFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(kPresetFolderPath);
}

PresetLibrary::PresetLibrary(juce::File presetFolder) : folder(std::move(presetFolder))
{
    // Only a library on the standard user folder adds the earlier folder, and only when the two
    // differ; where userPresetFolder returns the earlier folder itself, the list stays empty.
    if (folder == userPresetFolder())
        if (auto earlier = earlierUserPresetFolder(); earlier != folder) earlierFolders.push_back(earlier);
}

void PresetLibrary::loadFactoryPresets(const juce::String& jsonText)
{
    factoryPresets.clear();
    // Without a "presets" array, or when the text fails the guards, the factory list is left
    // empty.
    const auto root = parseJsonBytes({jsonText.toRawUTF8(), jsonText.getNumBytesAsUTF8()});
    if (const auto* presets = root["presets"].getArray())
        for (const auto& element : *presets)
            if (auto preset = parsePreset(element); preset && !isExperimental(*preset))
                factoryPresets.push_back(std::move(*preset));
}

void PresetLibrary::loadUserPresets()
{
    userPresets.clear();
    readPresetFolder(folder, userPresets);
    // Only names read from `folder` go into `current`, so an earlier folder's preset is dropped
    // when its name is taken there; the merged list is sorted once at the end.
    std::set<std::string> current;
    for (const auto& preset : userPresets)
        current.insert(preset.name);
    for (const auto& earlier : earlierFolders)
    {
        std::vector<Preset> older;
        readPresetFolder(earlier, older);
        for (auto& preset : older)
            if (current.count(preset.name) == 0) userPresets.push_back(std::move(preset));
    }
    std::sort(userPresets.begin(), userPresets.end(), nameLess);
}

const Preset* PresetLibrary::findPreset(std::string_view id) const
{
    // Factory presets are searched first; if two user files hold the same name, whichever comes
    // first in the sorted list is returned.
    for (const auto* list : {&factoryPresets, &userPresets})
        for (const auto& preset : *list)
            if (presetId(preset) == id) return &preset;
    return nullptr;
}

std::vector<const Preset*> PresetLibrary::allPresets() const
{
    std::vector<const Preset*> all;
    all.reserve(factoryPresets.size() + userPresets.size());
    for (const auto& preset : factoryPresets)
        all.push_back(&preset);
    for (const auto& preset : userPresets)
        all.push_back(&preset);
    return all;
}

std::vector<const Preset*> presetsInMenuOrder(const PresetLibrary& library)
{
    std::vector<const Preset*> ordered;
    ordered.reserve(library.factoryPresets.size() + library.userPresets.size());
    // Each category pass scans all factory presets and keeps resource order within the group:
    // factory [Tone A, Classic B, Tone C] gives B, A, C.
    for (size_t category = 0; category < kPresetCategoryNames.size(); ++category)
        for (const auto& preset : library.factoryPresets)
            if (size_t(preset.category) == category) ordered.push_back(&preset);
    for (const auto& preset : library.userPresets)
        ordered.push_back(&preset);
    return ordered;
}

} // namespace ostria
