#pragma once

// Checks on outside input (state blobs, user preset files) before the framework's parsers see it.
// This JUCE version's XmlDocument reads past its buffer on malformed UTF-8 and on a character
// reference cut off at the end, never returns on a processing instruction after text inside an
// element, and recurses once per nesting level; its JSON parser recurses the same way and its number
// readers overflow signed integers on long digit runs. Text that fails a check is unusable input.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace ostria
{

// A state is a few kilobytes and a preset well under one; these caps only stop absurd input.
inline constexpr size_t kMaxXmlTextBytes = size_t{8} << 20;
inline constexpr size_t kMaxJsonTextBytes = size_t{1} << 20;
// Real states nest 2 levels and presets 3; the parsers overflow the stack at tens of thousands.
inline constexpr int kMaxNesting = 256;

// Well-formed UTF-8: no stray continuation bytes, no truncated or overlong sequences, nothing above
// U+10FFFF. Encoded surrogates are accepted: the framework itself writes them for "\u" escapes.
bool isValidUtf8(std::string_view text);

// True when the framework's XML parser can read the text (up to its first zero byte) safely.
bool isSafeXmlText(std::string_view text);

// True when the framework's JSON parser can read the text (up to its first zero byte) safely.
bool isSafeJsonText(std::string_view text);

// True when the framework's text-to-number conversion can read the text without overflowing.
bool isSafeNumberText(std::string_view text);

// True when the framework's base-64 block reader can decode the text ("size.data", as
// juce::MemoryBlock::toBase64Encoding writes it) without trusting a hostile size: the size is plain
// decimal digits, at most maxBytes, and no larger than the characters after the dot can carry. The
// reader resizes to the stated size before it looks at the data, so "-1.AAAA" or "4294967295.AAAA"
// would make it try to allocate gigabytes.
bool isSafeBase64Block(std::string_view text, size_t maxBytes = kMaxXmlTextBytes);

// Unwraps the framework's binary XML wrapper (magic "VC2!", stored length, text) and parses the text
// if it passes the checks; null for anything unusable.
std::unique_ptr<juce::XmlElement> parseXmlBlob(const void* data, int sizeInBytes);

// Parses JSON text (UTF-8, optionally with a byte-order mark; UTF-16 with a byte-order mark) if it
// passes the checks; an undefined/void var for anything unusable.
juce::var parseJsonBytes(std::string_view bytes);

// Reads at most kMaxJsonTextBytes of a file and parses it as above.
juce::var parseJsonFile(const juce::File& file);

} // namespace ostria
