/*
 * Feeds fixed lists of accepted and rejected inputs to the guard functions for UTF-8, XML, JSON,
 * number and base64 text, and to the wrappers that unwrap the framework's binary XML blob and
 * decode JSON bytes. The small helpers build deep nesting from repeated open and close pieces, and
 * framework-style blob headers from two little-endian words. Acceptance tests also check that the
 * framework's own parsers read back what the guard let through. This ties the guard to what those
 * parsers really accept. Each failure message prints the input, cut to 40 characters or shown as
 * hex where it is long or unprintable.
 */
#include "InputGuards.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>

namespace ostria
{
namespace
{
// Concatenates n copies. Zero or a negative n gives an empty string.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Wraps `inner` in `depth` openers and closers, e.g. nested("[", "]", 2, "1") gives "[[1]]".
std::string nested(const std::string& open, const std::string& close, int depth,
                   const std::string& inner = {})
{
    return repeat(open, depth) + inner + repeat(close, depth);
}

TEST(Utf8Check, AcceptsWellFormedAndRejectsBrokenSequences)
{
    for (const std::string ok :
         {"", "plain", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
          "\xED\xA0\xBD\xED\xB8\x80"}) // surrogates, as the framework writes "\u" escapes
        EXPECT_TRUE(isValidUtf8(ok)) << ok;
    // Split literals such as "\xC3" "A" keep the letter out of the hex escape. Written together,
    // "\xC3A" would be a single escape with three hex digits.
    for (const std::string bad : {"\x80", "a\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xF0\x80\x80\x80",
                                  "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xFE", "\xE2\x82", "\xC3",
                                  "\xC3"
                                  "A",
                                  "\xF0\x9F\x98"})
        EXPECT_FALSE(isValidUtf8(bad)) << juce::String::toHexString(bad.data(), int(bad.size()));
}

// Inputs that crash, overrun or hang this JUCE version's XML parser.
TEST(XmlGuard, RejectsTheKnownParserFaults)
{
    const std::string cases[] = {
        std::string("<T>\xFF", 4), // reads past the buffer
        "<T>\xC3",                 // cut-off sequence at the end
        "<A><?"
        "?>*",                              // never returns
        "<A><?x?>b</A>",                    // never returns
        "<A>x</=\"<?x v=\"1\"?>y\"</A>",    // an instruction the scan took for part of a closing tag
        "<A>&#x",                           // reference cut off at the end: reads past the buffer
        "<A x=\"&#x",                       //
        nested("<a>", "</a>", 50000),       // stack overflow
        nested("<a x=\"1\">", "</a>", 300), // beyond the nesting limit
    };
    // Only the first 40 characters are printed because the nested cases run to hundreds of
    // kilobytes.
    for (const auto& text : cases)
        EXPECT_FALSE(isSafeXmlText(text)) << text.substr(0, 40);
}

TEST(XmlGuard, RejectsWhatTheScanCannotMatchToTheParser)
{
    for (const std::string text : {"<a x='<'/>",                       // '<' in a value
                                   "<a <!-- c --> x='1'/>",            // markup inside a tag
                                   "<a>&unknown;</a>",                 // custom entity
                                   "<a>&AMP;</a>",                     //
                                   "<a>&#0;</a>", "<a>&#1114112;</a>", // outside Unicode
                                   "<a>&#x110000;</a>", "<a>&#12345678;</a>", "<a>&#;</a>", "<a>&#x;</a>",
                                   "<a><!DOCTYPE b></a>", // declaration inside an element
                                   "<a>x</a><?pi?>",      // even after the root closed
                                   "<a><!-- unterminated", "<a><![CDATA[ unterminated", "<a", // cut off
                                   "<?xml version=\"1.0\"", "<!DOCTYPE a"})
        EXPECT_FALSE(isSafeXmlText(text)) << text;
}

TEST(XmlGuard, AcceptsWhatTheFrameworkWritesAndParsesIt)
{
    // Builds a document that needs escaping in attributes and text, with 31 numbered children. It
    // is serialised on one line, checked by the guard, then parsed back.
    juce::XmlElement root("QuillmereViolin");
    root.setAttribute("uiScale", 0.800000011920929);
    root.setAttribute("preset", juce::String::fromUTF8("user/<Grüße> & \"quotes\" 'n' \x01\n\t ok"));
    root.setAttribute("emoji", juce::JSON::parse("[\"\\ud83d\\ude00\"]")[0].toString());
    for (int i = 0; i < 31; ++i)
    {
        auto* child = root.createNewChildElement("PARAM");
        child->setAttribute("id", "p" + juce::String(i));
        // -1/(i+1) gives many non-terminating decimals, e.g. -1/3, exercising the framework's
        // number formatting.
        child->setAttribute("value", -1.0 / (i + 1));
    }
    root.createNewChildElement("TEXT")->addTextElement("a < b & c > d");
    const auto text = root.toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
    ASSERT_TRUE(isSafeXmlText(text)) << text;

    const auto parsed = juce::parseXML(juce::String::fromUTF8(text.data(), int(text.size())));
    ASSERT_NE(parsed, nullptr);
    // The false argument means attribute order must also match the original.
    EXPECT_TRUE(parsed->isEquivalentTo(&root, false));
}

TEST(XmlGuard, AcceptsOrdinaryMarkup)
{
    // Each literal is converted through const char*, so the last one stops at its embedded zero
    // byte and the guard never sees "<?x?>".
    for (const std::string text :
         {"<?xml version=\"1.0\"?><!-- < & --><?pi before root?><a/>",
          "<!DOCTYPE a [<!ELEMENT a ANY>]><a>text &amp; &lt;&gt;&quot;&apos;&#65;&#x1F600;</a>",
          "<a x=\"1 > 0\" y='\"'><b/><![CDATA[ <not> & markup ]]><!-- <c> --></a>",
          "<a>trailing text is ignored</a>\0<?x?>"})
        EXPECT_TRUE(isSafeXmlText(text)) << text;
    // Depth exactly kMaxNesting passes, while 300 levels were rejected above.
    EXPECT_TRUE(isSafeXmlText(nested("<a>", "</a>", kMaxNesting)));
    // Self-closing and closed siblings do not nest.
    EXPECT_TRUE(isSafeXmlText("<r>" + repeat("<a/><b></b>", 5000) + "</r>"));
}

TEST(XmlGuard, StopsAtTheFirstZeroByteLikeTheParser)
{
    // The explicit length of 8 keeps the bytes after the zero byte. They are still accepted
    // because the scan ends at the zero.
    EXPECT_TRUE(isSafeXmlText(std::string("<a/>\0\xFF<?x", 8)));
    // One byte over kMaxXmlTextBytes is rejected even though every byte is a space.
    EXPECT_FALSE(isSafeXmlText(std::string(kMaxXmlTextBytes + 1, ' ')));
}

TEST(JsonGuard, RejectsTheKnownParserFaults)
{
    // A std::vector<std::string> is needed because the list mixes std::string and const char*
    // elements, which a braced list alone could not deduce to one type.
    for (const auto& text :
         std::vector<std::string>{nested("[", "]", 50000),            // stack overflow
                                  nested("{\"a\":", "}", 50000, "1"), //
                                  nested("[", "]", kMaxNesting + 1),  // beyond the nesting limit
                                  "[99999999999999999999999]",        // signed overflow of the integer part
                                  "[-1234567890123456789]",           //
                                  "[1e99999999999]", "[2.5E+1234567890]", // signed overflow of the exponent
                                  "[-", "[- ", "{\"a\": -}", "[-x]", "[--1]", // minus sign without a number
                                  "[\"unterminated", "['unterminated]", "[\"\\", // cut-off strings
                                  std::string("[\"\xFF\"]"), "[\"\xE2\x82\"]"})  // broken UTF-8
        EXPECT_FALSE(isSafeJsonText(text)) << text.substr(0, 40);
}

TEST(JsonGuard, AcceptsOrdinaryJson)
{
    // Each accepted text must also parse with the framework, including leading zeros, very long
    // fractions, a minus sign followed by a space, and single-quoted strings.
    for (const auto& text : std::vector<std::string>{
             "{}", "[]", "{\"presets\": [{\"name\": \"A\", \"params\": {\"glide\": 116, \"tone\": -0.7}}]}",
             "[123456789012345678, -123456789012345678, 0000000000000000000000000001]",
             "[1.123456789012345678901234567890, 1e123456789, 1e-0000000000000000005, - 3]",
             "[\"[[[[ 99999999999999999999999 \\\" -\", 'single \\' quoted']", "[true, false, null]",
             nested("[", "]", kMaxNesting)})
    {
        EXPECT_TRUE(isSafeJsonText(text)) << text.substr(0, 40);
        juce::var result;
        EXPECT_TRUE(juce::JSON::parse(juce::String::fromUTF8(text.data(), int(text.size())), result).wasOk())
            << text.substr(0, 40);
    }
}

TEST(NumberTextGuard, OnlyOverlongExponentsAreUnsafe)
{
    // The limit is on the exponent's value, not its digit count. 1E+0000000000000005 passes and
    // -123456789 passes, while -1000000000 fails.
    for (const char* ok : {"", "0.8", "-3.25", "1e308", "1e-123456789", "1E+0000000000000005", "nan", "text"})
        EXPECT_TRUE(isSafeNumberText(ok)) << ok;
    for (const char* bad : {"1e1234567890", "0.5E+99999999999", "1e-1000000000"})
        EXPECT_FALSE(isSafeNumberText(bad)) << bad;
}

TEST(Base64Guard, AcceptsWhatTheFrameworkWritesAndRejectsHostileSizes)
{
    // (An empty block is left out: the framework compares two empty blocks with memcmp on null.)
    for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{100}, size_t{4097}})
    {
        // Byte i holds i*37 truncated to a char, e.g. byte 7 is 259 mod 256 = 3, so the data is
        // not uniform.
        juce::MemoryBlock block(size);
        for (size_t i = 0; i < size; ++i)
            static_cast<char*>(block.getData())[i] = char(i * 37);
        const auto text = block.toBase64Encoding().toStdString();
        EXPECT_TRUE(isSafeBase64Block(text)) << text;
        juce::MemoryBlock decoded;
        ASSERT_TRUE(decoded.fromBase64Encoding(text));
        EXPECT_EQ(decoded, block);
    }
    // Rejected: a negative size, sizes beyond 32 and 64 bits, bad payload characters, a sign or
    // space before the size, a missing size or dot, and a missing payload.
    for (const char* bad : {"-1.AAAA", "4294967295.AAAA", "18446744073709551616.AAAA", "1305.garbage!!",
                            "+4.AAAAAA", " 4.AAAAAA", ".AAAA", "AAAA", "", "4", "9.AAAA"})
        EXPECT_FALSE(isSafeBase64Block(bad)) << bad;
    // The size may be small but not beyond the cap.
    EXPECT_FALSE(isSafeBase64Block("12.AAAAAAAAAAAAAAAA", 8));
}

// Writes the magic word and the stored length as four little-endian bytes each, then the text. For
// example, a length of 10 becomes 0A 00 00 00.
std::string blob(uint32_t magic, uint32_t storedLength, const std::string& text)
{
    std::string out;
    for (uint32_t v : {magic, storedLength})
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(char((v >> shift) & 0xFF));
    return out + text;
}

TEST(XmlBlob, UnwrapsTheFrameworkFormat)
{
    juce::XmlElement root("QuillmereViolin");
    root.setAttribute("preset", "factory/Concert");
    juce::MemoryBlock written;
    // The framework writes its own header here, so this checks that parseXmlBlob reads the real
    // format and not only blobs built by `blob`.
    juce::AudioProcessor::copyXmlToBinary(root, written);
    const auto xml = parseXmlBlob(written.getData(), int(written.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->isEquivalentTo(&root, false));
}

TEST(XmlBlob, HeaderCases)
{
    constexpr uint32_t magic = 0x21324356;
    const std::string text = "<a b=\"1\"/>";
    struct Case
    {
        std::string bytes;
        bool parses;
    };
    // 0xFFFFFFFF and 0x80000000 are negative as signed 32-bit lengths. A leading zero byte in the
    // text ends it before any element.
    const Case cases[] = {
        {blob(magic, uint32_t(text.size()), text), true},
        {blob(magic, 0x7FFFFFFF, text), true}, // longer than the data: cut to the data
        {blob(magic, uint32_t(text.size()) + 1, text + '\0'), true},
        {blob(magic, 4, text), false},                         // shorter: the text is cut, no element
        {blob(magic, 0, text), false},                         // no length
        {blob(magic, 0xFFFFFFFF, text), false},                // negative length
        {blob(magic, 0x80000000, text), false},                //
        {blob(magic + 1, uint32_t(text.size()), text), false}, // another format
        {blob(magic, 1, ""), false},                           // header only
        {std::string(8, '\0'), false},
        {blob(magic, uint32_t(text.size()), std::string("\0", 1) + text), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseXmlBlob(c.bytes.data(), int(c.bytes.size())) != nullptr, c.parses)
            << juce::String::toHexString(c.bytes.data(), int(std::min<size_t>(c.bytes.size(), 16)));
    // A null pointer or a negative size yields no element instead of a read.
    EXPECT_EQ(parseXmlBlob(nullptr, 100), nullptr);
    EXPECT_EQ(parseXmlBlob(cases[0].bytes.data(), -5), nullptr);
}

TEST(JsonBytes, HandlesByteOrderMarksAndRejectsUnsafeText)
{
    // A UTF-8 byte order mark is skipped, text after a zero byte is ignored, and UTF-16 with
    // either mark is decoded. Incomplete, overflowing, empty or invalid input gives a void var
    // rather than a partial value.
    EXPECT_TRUE(parseJsonBytes("\xEF\xBB\xBF{\"a\": 1}").isObject());
    EXPECT_TRUE(parseJsonBytes(std::string("{\"a\": 1}\0garbage\xFF", 17)).isObject());
    EXPECT_TRUE(parseJsonBytes(std::string("\xFE\xFF\0{\0}", 6)).isObject()); // UTF-16, big-endian
    EXPECT_TRUE(parseJsonBytes(std::string("\xFF\xFE[\0]\0", 6)).isArray());  // UTF-16, little-endian
    EXPECT_TRUE(parseJsonBytes("{\"a\": ").isVoid());
    EXPECT_TRUE(parseJsonBytes("[99999999999999999999999]").isVoid());
    EXPECT_TRUE(parseJsonBytes("").isVoid());
    EXPECT_TRUE(parseJsonBytes("\xFF").isVoid());
}
} // namespace
} // namespace ostria
