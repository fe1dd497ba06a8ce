// States as plug-in hosts hand them over (a VST3 component state, an LV2 state string), checked before
// the framework's wrappers read them.
#include "HostState.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ostria
{
namespace
{
using test::ProcessorHarness;

std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

std::string le64(uint64_t v)
{
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i)
        s[size_t(i)] = char((v >> (8 * i)) & 0xff);
    return s;
}

// The wrapper's own value tree as it writes it: the bypass value.
std::string wrapperTree(bool bypassed = false)
{
    juce::ValueTree tree("JUCEPrivateData");
    tree.setProperty("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return bytesOf(out.getMemoryBlock());
}

// processor blob + 8 zero bytes + tree + its length (or the one given) + identifier.
std::string vst3State(const std::string& blob, const std::string& tree, uint64_t statedLength)
{
    return blob + std::string(8, '\0') + tree + le64(statedLength) + "JUCEPrivateData";
}

std::string processorBlob(OstriaViolinProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return bytesOf(block);
}

TEST(HostState, SplitsTheWrappersDataFromTheProcessorsBlob)
{
    const std::string blob = "VC2!processor blob";
    const std::string tree = wrapperTree(true);
    const std::string state = vst3State(blob, tree, tree.size());
    const auto parts = splitVst3State(state.data(), state.size());
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(std::string(parts->processorData, parts->processorSize), blob);
    EXPECT_EQ(std::string(parts->wrapperData, parts->wrapperSize), tree);

    // Without the identifier the whole state is the processor's, as older wrappers wrote it.
    const auto plain = splitVst3State(blob.data(), blob.size());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->processorSize, blob.size());
    EXPECT_EQ(plain->wrapperSize, 0u);
}

TEST(HostState, RefusesAWrapperLengthThatDoesNotFit)
{
    const std::string blob = "VC2!processor blob";
    const std::string tree = wrapperTree();
    const struct
    {
        const char* what;
        std::string state;
    } cases[] = {
        {"a huge length field", vst3State(blob, tree, 0x7fff0000)},
        {"a length that wraps the size", vst3State(blob, tree, ~uint64_t(0) - 20)},
        {"a length one past the room", vst3State("", tree, tree.size() + 1)},
        {"an identifier with no room for the fields", std::string(8, 'x') + "JUCEPrivateData"},
        {"a tree stating two billion children",
         vst3State(blob, std::string("JUCEPrivateData\0\0\x04\xff\xff\xff\x7f", 22), 22)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(splitVst3State(c.state.data(), c.state.size()).has_value()) << c.what;

    // The tree may take every byte before it: the processor's part is then empty.
    const auto tight = vst3State("", tree, tree.size());
    const auto parts = splitVst3State(tight.data(), tight.size());
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->processorSize, 0u);
}

TEST(HostState, ValueTreeCheckRefusesWhatWouldMakeTheReaderReserveOrRecurse)
{
    EXPECT_TRUE(isSafeValueTreeData(wrapperTree().data(), wrapperTree().size()));
    juce::ValueTree rich("T");
    rich.setProperty("text", "hello", nullptr);
    rich.setProperty("binary", juce::var(juce::MemoryBlock("abc", 3)), nullptr);
    rich.setProperty("array", juce::Array<juce::var>{1, 2.5, "x"}, nullptr);
    rich.appendChild(juce::ValueTree("C"), nullptr);
    juce::MemoryOutputStream out;
    rich.writeToStream(out);
    EXPECT_TRUE(isSafeValueTreeData(out.getData(), out.getDataSize()));

    // Each level: a type, no properties, one child; the innermost has none.
    const auto nested = [](int levels)
    {
        std::string bytes;
        for (int i = 0; i < levels; ++i)
            bytes += std::string("T\0\0\x01\x01", 5);
        return bytes + std::string("T\0\0\0", 4);
    };
    EXPECT_TRUE(isSafeValueTreeData(nested(100).data(), nested(100).size()));
    const auto deep = nested(2000);
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"two billion children", std::string("T\0\0\x04\xff\xff\xff\x7f", 8)},
        {"a binary value of two gigabytes", std::string("T\0\x01\x01p\0\x04\xff\xff\xff\x7f\x08", 12)},
        {"an array of two billion values", std::string("T\0\x01\x01p\0\x01\x05\x07\x04\xff\xff\xff\x7f", 14)},
        {"a type without its terminating zero", std::string("JUCEPrivateData")},
        {"2000 levels of nesting", deep},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(isSafeValueTreeData(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST(HostState, ReportsWhetherTheProcessorTookTheState)
{
    ProcessorHarness h;
    const auto blob = processorBlob(h.processor);
    EXPECT_TRUE(restoreHostState(h.processor, blob.data(), blob.size()));
    const std::string other = std::string("VC2!\x04\0\0\0<a/>", 12) + '\0'; // another root tag
    EXPECT_FALSE(restoreHostState(h.processor, other.data(), other.size()));
    EXPECT_FALSE(restoreHostState(h.processor, blob.data(), 0));
}

TEST(HostState, Lv2StringsAreCheckedBeforeTheyAreDecoded)
{
    ProcessorHarness h;
    h.set("volume", -6.0f);
    const auto blob = processorBlob(h.processor);
    const auto text = juce::MemoryBlock(blob.data(), blob.size()).toBase64Encoding().toStdString();
    h.set("volume", 3.0f);
    // As the framework stores it: with the terminating zero.
    EXPECT_TRUE(restoreLv2State(h.processor, text.c_str(), text.size() + 1));
    EXPECT_FLOAT_EQ(h.get("volume"), -6.0f);

    const std::string truncated = text.substr(0, text.size() / 2);
    const std::string cases[] = {
        "-1.AAAA",
        "4294967295.AAAA",
        "99999999999999999999.AAAA",
        "",
        ".",
        "12",
        truncated,                      // fewer characters than the stated size needs
        text.substr(0, 4) + "\xc3\xa9", // not base-64 text
        "4.AAAAAA",                     // decodes, but to no state of the instrument
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(restoreLv2State(h.processor, c.c_str(), c.size() + 1)) << c;
        EXPECT_FLOAT_EQ(h.get("volume"), -6.0f) << c;
    }
}

// The inputs kept from the host-state fuzz target (first byte even: VST3 bytes, odd: LV2 text), each
// a state that once crashed a host: all refused, and the instrument keeps its settings.
TEST(HostState, FuzzRegressionsAreRefused)
{
    ProcessorHarness h;
    h.set("volume", -6.0f);
    const auto folder = juce::File(QV_SOURCE_DIR).getChildFile("fuzz/regressions/host_state");
    const auto files = folder.findChildFiles(juce::File::findFiles, false);
    ASSERT_FALSE(files.isEmpty());
    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE(file.loadFileAsData(input));
        ASSERT_GT(input.getSize(), 1u);
        const auto* bytes = static_cast<const char*>(input.getData()) + 1;
        const size_t n = input.getSize() - 1;
        if ((static_cast<const unsigned char*>(input.getData())[0] & 1) != 0)
        {
            EXPECT_FALSE(restoreLv2State(h.processor, bytes, n)) << file.getFileName();
        }
        else
        {
            const auto parts = splitVst3State(bytes, n);
            EXPECT_FALSE(parts.has_value() &&
                         restoreHostState(h.processor, parts->processorData, parts->processorSize))
                << file.getFileName();
        }
        EXPECT_FLOAT_EQ(h.get("volume"), -6.0f) << file.getFileName();
    }
}

} // namespace
} // namespace ostria
