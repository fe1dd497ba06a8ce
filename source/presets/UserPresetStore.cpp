/*
 * Writes, renames and deletes user preset files, turning a Preset into the JSON text the library
 * reads back. saveNew cleans the name and derives a file stem. It reserves an unused numbered file
 * with O_EXCL and fills it through gui::replaceFileContents with the store's `write` call; rename
 * is saveNew followed by remove. overwrite, rename and remove first check with isPresetFile that
 * the target lies directly in one of the store's Presets folders, and every failure comes back as
 * a message in PresetFileOutcome.
 */
#include "UserPresetStore.h"

#include "InputGuards.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ostria
{
namespace
{
const char* const kExtension = ".violinpreset";
// " 9999" is the largest number a unique name gets.
constexpr int kMaxUniqueNumber = 9999;

void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7f)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(u));
                out += escaped;
            }
            else
                out += c;
        }
    }
    out += '"';
}

// The shortest text that reads back as the same float, in the C locale whatever the process's is.
std::string numberText(float value)
{
    char text[32];
    // std::to_chars without a format gives the shortest form that reads back exactly, so 0.1f is
    // written "0.1"; 32 bytes is more than any float needs.
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    return std::string(text, end);
}

// Decodes one UTF-8 character at `i`; -1 for a byte that starts none (then one byte is skipped).
long decodeUtf8(const std::string& text, size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four; anything else, or a sequence running past the end, fails.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + size_t(length) > text.size())
    {
        ++i;
        return -1;
    }
    long code = length == 1 ? lead : lead & (0x7f >> length);
    for (int k = 1; k < length; ++k)
    {
        const auto next = static_cast<unsigned char>(text[i + size_t(k)]);
        if ((next & 0xc0) != 0x80)
        {
            ++i;
            return -1;
        }
        code = (code << 6) | (next & 0x3f);
    }
    static constexpr long minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms (C0 80 for U+0000), values past U+10FFFF and encoded surrogates are refused,
    // so each returned code point has a single encoding.
    if (code < minimum[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
    {
        ++i;
        return -1;
    }
    i += size_t(length);
    return code;
}

// Characters a file name keeps: printable ones that no common file system refuses and that do not
// change how the rest of a name is shown (bidirectional controls, zero-width marks).
bool keepInFileName(long c)
{
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return false;
    // int(c) is converted to char inside strchr, so the c < 0x80 test keeps a code point such as
    // U+012F, whose low byte is '/', from matching; c = 0 would match the terminator but was
    // refused above.
    if (std::strchr("/\\:*?\"<>|", int(c)) != nullptr && c < 0x80) return false;
    if ((c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f))
        return false;
    if (c == 0xfeff || (c >= 0xfff0 && c <= 0xffff) || (c & 0xfffe) == 0xfffe) return false;
    return true;
}

bool isTrimmedAtEnds(char c)
{
    return c == ' ' || c == '.';
}

juce::String reasonFor(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}

} // namespace

std::string presetFileText(const Preset& preset)
{
    std::string out = "{\n  \"name\": ";
    appendJsonString(out, preset.name);
    out += ",\n  \"category\": ";
    appendJsonString(out, categoryName(preset.category));
    if (!preset.description.empty())
    {
        out += ",\n  \"description\": ";
        appendJsonString(out, preset.description);
    }
    if (!preset.tags.empty())
    {
        out += ",\n  \"tags\": [";
        for (size_t i = 0; i < preset.tags.size(); ++i)
        {
            if (i > 0) out += ", ";
            appendJsonString(out, preset.tags[i]);
        }
        out += "]";
    }
    // std::map keeps params sorted by id, so the same preset always gives the same text;
    // non-finite values are left out since JSON has no NaN or infinity, and an empty map gives
    // "params": {}.
    out += ",\n  \"params\": {";
    bool first = true;
    for (const auto& [id, value] : preset.params)
    {
        if (!std::isfinite(value)) continue;
        out += first ? "\n    " : ",\n    ";
        first = false;
        appendJsonString(out, id);
        out += ": " + numberText(value);
    }
    out += first ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

juce::String presetFileStem(const std::string& name)
{
    std::string stem;
    // Each byte that starts no valid character becomes its own "_", while a refused valid
    // character becomes one "_" whatever its length: "a/b" gives "a_b".
    for (size_t i = 0; i < name.size();)
    {
        const size_t start = i;
        const long c = decodeUtf8(name, i);
        if (c >= 0 && keepInFileName(c))
            stem.append(name, start, i - start);
        else
            stem += '_';
    }

    // Leading blanks, dots and hyphens and trailing blanks and dots go: " ..-x. " gives "x".
    auto trim = [&stem]
    {
        size_t begin = 0;
        while (begin < stem.size() && (isTrimmedAtEnds(stem[begin]) || stem[begin] == '-'))
            ++begin;
        size_t end = stem.size();
        while (end > begin && isTrimmedAtEnds(stem[end - 1]))
            --end;
        stem = stem.substr(begin, end - begin);
    };
    trim();
    if (stem.size() > kMaxStemBytes)
    {
        // If the byte at the cut is a continuation byte, the cut moves back to that character's
        // lead byte, dropping it whole; trimming again removes a blank or dot left at the new end.
        size_t cut = kMaxStemBytes;
        // Back to the start of a character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xc0) == 0x80)
            --cut;
        stem.resize(cut);
        trim();
    }
    if (stem.empty()) stem = "Preset";
    return juce::String::fromUTF8(stem.data(), int(stem.size()));
}

std::string cleanPresetName(const std::string& name)
{
    if (!isValidUtf8(name) || name.find('\0') != std::string::npos) return {};
    const auto trimmed = juce::String::fromUTF8(name.data(), int(name.size())).trim().toStdString();
    // The whole file must stay within what the library reads, whatever the parameters add.
    if (trimmed.size() > kMaxJsonTextBytes / 8) return {};
    return trimmed;
}

UserPresetStore::UserPresetStore(juce::File presetFolder, std::vector<juce::File> otherFolders)
    : write([](int fd, const void* data, size_t size) { return ::write(fd, data, size); }),
      folder(std::move(presetFolder)), others(std::move(otherFolders))
{
}

juce::File UserPresetStore::presetsFolder() const
{
    return folder.getChildFile("Presets");
}

bool UserPresetStore::isPresetFile(const juce::File& file) const
{
    // Matching is by path: the name must end in .violinpreset and be more than the extension, and
    // its direct parent must be one of the Presets folders.
    if (file == juce::File() || !file.getFileName().endsWith(kExtension)) return false;
    if (file.getFileName() == kExtension) return false;
    const auto parent = file.getParentDirectory();
    if (parent == presetsFolder()) return true;
    for (const auto& other : others)
        if (parent == other.getChildFile("Presets")) return true;
    return false;
}

PresetFileOutcome UserPresetStore::saveNew(Preset preset) const
{
    preset.name = cleanPresetName(preset.name);
    if (preset.name.empty()) return {{}, "A preset needs a name"};
    const auto text = presetFileText(preset);

    const auto target = presetsFolder();
    if (!target.isDirectory())
        if (const auto made = target.createDirectory(); made.failed())
            return {{}, "Cannot make the folder " + target.getFullPathName() + ": " + made.getErrorMessage()};

    // The new name is taken with O_EXCL, so that a save running at the same time in another instance
    // can never end up in the same file; the contents then replace the empty file atomically.
    const auto stem = presetFileStem(preset.name);
    // Tries "Warm.violinpreset", then "Warm 2.violinpreset", up to "Warm 9999.violinpreset";
    // EEXIST moves on to the next number, and any other open error ends the save.
    for (int number = 1; number <= kMaxUniqueNumber; ++number)
    {
        const auto file = target.getChildFile(
            stem + (number > 1 ? " " + juce::String(number) : juce::String()) + kExtension);
        const int fd =
            ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST) continue;
            return {{}, "Cannot save in " + target.getFullPathName() + ": " + reasonFor(errno)};
        }
        ::close(fd);
        // If the contents cannot be written, the reserved empty file is deleted so that no empty
        // preset stays behind.
        const auto failure = gui::replaceFileContents(file, text, write);
        if (failure.isNotEmpty())
        {
            file.deleteFile();
            return {{}, "Cannot save the preset: " + failure};
        }
        return {file, {}};
    }
    return {{}, "Cannot save the preset: too many presets of that name"};
}

PresetFileOutcome UserPresetStore::overwrite(const juce::File& file, Preset preset) const
{
    if (!isPresetFile(file))
        return {{}, "Not a preset file of the user preset folder: " + file.getFullPathName()};
    preset.name = cleanPresetName(preset.name);
    if (preset.name.empty()) return {{}, "A preset needs a name"};
    const auto failure = gui::replaceFileContents(file, presetFileText(preset), write);
    if (failure.isNotEmpty()) return {{}, "Cannot save the preset: " + failure};
    return {file, {}};
}

PresetFileOutcome UserPresetStore::rename(const juce::File& file, Preset preset,
                                          const std::string& newName) const
{
    if (!isPresetFile(file))
        return {{}, "Not a preset file of the user preset folder: " + file.getFullPathName()};
    preset.name = newName;
    // The old file still exists while saveNew runs, so a new name with the same stem gets a
    // numbered file such as "Warm 2.violinpreset".
    auto saved = saveNew(std::move(preset));
    if (!saved.ok()) return saved;
    // When the old file cannot be removed, the outcome carries both the new file and an error, so
    // ok() is false although the new preset exists.
    if (const auto removed = remove(file); !removed.ok())
        return {saved.file, "Saved under the new name, but " + removed.error};
    return saved;
}

PresetFileOutcome UserPresetStore::remove(const juce::File& file) const
{
    if (!isPresetFile(file))
        return {{}, "Not a preset file of the user preset folder: " + file.getFullPathName()};
    // A file already gone (ENOENT) counts as removed.
    if (::unlink(file.getFullPathName().toRawUTF8()) != 0 && errno != ENOENT)
        return {{}, "Cannot delete " + file.getFullPathName() + ": " + reasonFor(errno)};
    return {file, {}};
}

} // namespace ostria
