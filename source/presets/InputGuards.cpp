#include "InputGuards.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ostria
{
namespace
{
constexpr uint32_t kXmlBlobMagic = 0x21324356; // "VC2!" little-endian
// The framework accumulates a number's integer digits in a signed 64-bit value and its exponent
// digits in a signed 32-bit value; leading zeros are not counted.
constexpr int kMaxIntegerDigits = 18;
constexpr int kMaxExponentDigits = 9;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool startsWith(std::string_view text, size_t at, std::string_view prefix)
{
    return text.compare(at, prefix.size(), prefix) == 0;
}

// The parsers stop at the first zero byte, so that is where the text ends for them.
std::string_view upToZero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// Counts a run of decimal digits from `at`; `significant` excludes leading zeros.
size_t skipDigits(std::string_view text, size_t at, int& significant)
{
    significant = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        if (significant > 0 || text[at] != '0') ++significant;
    return at;
}

// At an '&': returns the index after a complete reference the XML parser consumes exactly (the five
// predefined names or a numeric reference to a code point 1..U+10FFFF), or npos for anything else
// (custom entities, cut-off or oversized numeric references).
size_t skipXmlReference(std::string_view text, size_t at)
{
    static constexpr std::string_view named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (auto name : named)
        if (startsWith(text, at, name)) return at + name.size();

    if (!startsWith(text, at, "&#")) return std::string_view::npos;
    size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const size_t maxDigits = hex ? 6 : 7;
    uint32_t code = 0;
    size_t digits = 0;
    for (; i < text.size() && (hex ? isHexDigit(text[i]) : isDigit(text[i])); ++i, ++digits)
    {
        if (digits == maxDigits) return std::string_view::npos;
        const char c = text[i];
        const uint32_t value = isDigit(c) ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        code = code * (hex ? 16u : 10u) + value;
    }
    if (digits == 0 || i >= text.size() || text[i] != ';' || code == 0 || code > 0x10FFFF)
        return std::string_view::npos;
    return i + 1;
}

// Inside a tag from just after its name's '<': returns the index after its '>' and whether it closed
// itself ("/>"), or npos when the tag holds something the parser would read differently from this
// scan ('<' anywhere in it, unterminated quotes, bad references in values).
size_t skipXmlTag(std::string_view text, size_t at, bool& selfClosing)
{
    for (size_t i = at; i < text.size();)
    {
        const char c = text[i];
        if (c == '<') return std::string_view::npos;
        if (c == '"' || c == '\'')
        {
            for (++i;;)
            {
                if (i >= text.size() || text[i] == '<') return std::string_view::npos;
                if (text[i] == c) break;
                if (text[i] == '&')
                {
                    i = skipXmlReference(text, i);
                    if (i == std::string_view::npos) return i;
                    continue;
                }
                ++i;
            }
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '>')
        {
            selfClosing = true;
            return i + 2;
        }
        if (c == '>')
        {
            selfClosing = false;
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

// A document type declaration before the root element: skipped the way the parser skips it, by
// counting '<' and '>'.
size_t skipXmlDeclaration(std::string_view text, size_t at)
{
    int open = 1;
    for (size_t i = at + 2; i < text.size(); ++i)
    {
        if (text[i] == '<')
            ++open;
        else if (text[i] == '>' && --open == 0)
            return i + 1;
    }
    return std::string_view::npos;
}

uint32_t readLittleEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
} // namespace

bool isValidUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char b = s[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF)
            extra = 1;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            extra = 2;
            if (b == 0xE0) low = 0xA0; // no overlong three-byte forms
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            extra = 3;
            if (b == 0xF0) low = 0x90;  // no overlong four-byte forms
            if (b == 0xF4) high = 0x8F; // nothing above U+10FFFF
        }
        else
            return false;
        if (n - i <= extra || s[i + 1] < low || s[i + 1] > high) return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

bool isSafeXmlText(std::string_view text)
{
    text = upToZero(text);
    if (text.size() > kMaxXmlTextBytes || !isValidUtf8(text)) return false;

    // The parser never returns from a processing instruction inside an element. Nothing this program
    // reads holds one after its first element, so any "<?" after the first element's start is refused,
    // however the scan below would read what surrounds it.
    for (size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1))
    {
        const auto next = open + 1 < text.size() ? static_cast<unsigned char>(text[open + 1]) : 0u;
        if (std::isalpha(next) || next == '_' || next == ':' || next >= 0x80)
        {
            if (text.find("<?", open) != std::string_view::npos) return false;
            break;
        }
    }

    int depth = 0;
    bool elementSeen = false;
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c == '&')
        {
            i = skipXmlReference(text, i);
            if (i == std::string_view::npos) return false;
            continue;
        }
        if (c != '<')
        {
            ++i;
            continue;
        }

        size_t end = std::string_view::npos;
        if (startsWith(text, i, "<!--"))
        {
            end = text.find("-->", i + 4);
            if (end != std::string_view::npos) end += 3;
        }
        else if (startsWith(text, i, "<![CDATA["))
        {
            end = text.find("]]>", i + 9);
            if (end != std::string_view::npos) end += 3;
        }
        else if (startsWith(text, i, "<?"))
        {
            // Inside an element the parser can loop forever on one of these.
            if (elementSeen) return false;
            end = text.find("?>", i + 2);
            if (end != std::string_view::npos) end += 2;
        }
        else if (startsWith(text, i, "<!"))
        {
            if (elementSeen) return false;
            end = skipXmlDeclaration(text, i);
        }
        else if (startsWith(text, i, "</"))
        {
            end = text.find('>', i);
            // A closing tag holds no markup: where it does, the parser and this scan would part ways
            // (a processing instruction swallowed here would hang the parser).
            if (text.find('<', i + 2) < end) return false;
            if (end != std::string_view::npos) ++end;
            if (depth > 0) --depth;
        }
        else
        {
            elementSeen = true;
            bool selfClosing = false;
            end = skipXmlTag(text, i + 1, selfClosing);
            if (!selfClosing && ++depth > kMaxNesting) return false;
        }
        if (end == std::string_view::npos) return false;
        i = end;
    }
    return true;
}

bool isSafeJsonText(std::string_view text)
{
    text = upToZero(text);
    if (text.size() > kMaxJsonTextBytes || !isValidUtf8(text)) return false;

    int depth = 0;
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c == '"' || c == '\'')
        {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            if (i >= text.size()) return false;
            ++i;
            continue;
        }
        if (c == '{' || c == '[')
        {
            if (++depth > kMaxNesting) return false;
            ++i;
            continue;
        }
        if (c == '}' || c == ']')
        {
            if (depth > 0) --depth;
            ++i;
            continue;
        }
        if (c == '-')
        {
            // The parser takes whatever follows a minus sign (after blanks) as the first digit, even
            // the end of the text.
            for (++i; i < text.size() && isAsciiSpace(text[i]); ++i)
            {
            }
            if (i >= text.size() || !isDigit(text[i])) return false;
        }
        if (!isDigit(text[i]))
        {
            ++i;
            continue;
        }
        int significant = 0;
        i = skipDigits(text, i, significant);
        if (significant > kMaxIntegerDigits) return false;
        if (i < text.size() && text[i] == '.') i = skipDigits(text, i + 1, significant);
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            i = skipDigits(text, i, significant);
            if (significant > kMaxExponentDigits) return false;
        }
    }
    return true;
}

bool isSafeNumberText(std::string_view text)
{
    // Only an exponent can overflow the framework's reader; its mantissa digits are capped.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != 'e' && text[i] != 'E') continue;
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        int significant = 0;
        skipDigits(text, k, significant);
        if (significant > kMaxExponentDigits) return false;
    }
    return true;
}

bool isSafeBase64Block(std::string_view text, size_t maxBytes)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 12) return false;
    size_t stated = 0;
    for (size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9') return false;
        stated = stated * 10 + static_cast<size_t>(text[i] - '0');
    }
    // The framework's reader stops at the first zero character; six bits per character after the dot.
    const auto end = text.find('\0', dot + 1);
    const size_t dataChars = (end == std::string_view::npos ? text.size() : end) - dot - 1;
    return stated <= maxBytes && stated <= (dataChars * 6 + 7) / 8;
}

namespace
{
// XML allows each attribute name once per element. The framework's parser keeps both copies of a
// repeated one, and its value tree then reads the first but writes both, so the element would mean
// one thing when restored and another when saved again.
bool hasRepeatedAttribute(const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending{&root};
    std::vector<juce::String> names;
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        names.clear();
        for (int i = 0; i < element->getNumAttributes(); ++i)
            names.push_back(element->getAttributeName(i));
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end()) return true;
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlBlob(const void* data, int sizeInBytes)
{
    // Header: magic (4 bytes), text length (4 bytes, read as signed like the framework does).
    if (data == nullptr || sizeInBytes <= 8) return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (readLittleEndian32(bytes) != kXmlBlobMagic) return {};
    const uint32_t storedBits = readLittleEndian32(bytes + 4);
    int32_t stored = 0;
    std::memcpy(&stored, &storedBits, sizeof stored);
    if (stored <= 0) return {};

    const size_t length = std::min(size_t(stored), size_t(sizeInBytes) - 8);
    const auto text = upToZero({reinterpret_cast<const char*>(bytes + 8), length});
    if (text.empty() || !isSafeXmlText(text)) return {};
    auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), int(text.size())));
    if (xml != nullptr && hasRepeatedAttribute(*xml)) return {};
    return xml;
}

juce::var parseJsonBytes(std::string_view bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
    {
        // UTF-16: decoded the framework's way, then checked like any UTF-8 text.
        if (bytes.size() > 2 * kMaxJsonTextBytes) return {};
        const auto decoded = juce::String::createStringFromData(bytes.data(), int(bytes.size()));
        return parseJsonBytes({decoded.toRawUTF8(), decoded.getNumBytesAsUTF8()});
    }
    if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) bytes.remove_prefix(3);

    const auto text = upToZero(bytes);
    if (!isSafeJsonText(text)) return {};
    juce::var result;
    if (juce::JSON::parse(juce::String::fromUTF8(text.data(), int(text.size())), result).failed()) return {};
    return result;
}

juce::var parseJsonFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk()) return {};
    // Bounded read: UTF-16 text may take twice the bytes (plus its byte-order mark); one byte more
    // than that tells an oversized file from one at the limit.
    constexpr size_t maxFileBytes = kMaxJsonTextBytes * 2 + 2;
    juce::MemoryBlock block;
    in.readIntoMemoryBlock(block, static_cast<std::ptrdiff_t>(maxFileBytes + 1));
    if (block.getSize() > maxFileBytes) return {};
    return parseJsonBytes({static_cast<const char*>(block.getData()), block.getSize()});
}

} // namespace ostria
