// Inputs the fuzz targets once failed on (fuzz/regressions/<target>/), replayed through the same
// readers and checks in the ordinary test run.
#include "../cli/CliTestSupport.h"
#include "../presets/ProcessorFixture.h"

namespace ostria
{
namespace
{
using FuzzRegressions = testing::ProcessorFixture;

std::vector<juce::File> regressionInputs(const char* target)
{
    const auto folder = juce::File(QV_SOURCE_DIR).getChildFile("fuzz/regressions").getChildFile(target);
    auto files = folder.findChildFiles(juce::File::findFiles, false);
    files.sort();
    return std::vector<juce::File>(files.begin(), files.end());
}

// A state blob around the given elements, as the processor writes one.
juce::MemoryBlock stateWith(const juce::String& elements)
{
    const auto xml = juce::parseXML(
        R"(<?xml version="1.0" encoding="UTF-8"?><QuillmereViolin preset="factory/Pizzicato">)" + elements +
        "</QuillmereViolin>");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*xml, blob);
    return blob;
}

// A state the processor writes reads back to the same state, whatever it was restored from.
TEST_F(FuzzRegressions, StatesRoundTripAfterAnyRestore)
{
    const auto inputs = regressionInputs("state");
    ASSERT_FALSE(inputs.empty());
    for (const auto& file : inputs)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE(file.loadFileAsData(input));
        restore(input);
        const auto first = saveState();
        restore(first);
        const auto second = saveState();
        EXPECT_EQ(first.toString(), second.toString()) << file.getFileName();
    }
}

// A value outside a parameter's range: the parameter holds the nearest end, and the state written
// afterwards says so (not the raw value), whatever the processor held before; restoring that state
// changes nothing.
TEST_F(FuzzRegressions, OutOfRangeValuesAreSavedAsTheValueThatPlays)
{
    struct Case
    {
        const char* id;
        const char* valueAttributes; // as written in the state, after id="..."
        float plays;
    };
    const Case cases[] = {
        {"eq_low", R"(value="46.0")", 12.0f},
        {"eq_low", R"(value="-99")", -12.0f},
        {"players", R"(value="1e9")", 8.0f},
        {"vibrato", R"(value="-0.5")", 0.0f},
    };
    for (const auto& c : cases)
    {
        for (const bool startup : {false, true})
        {
            SCOPED_TRACE(std::string(c.id) + " " + c.valueAttributes +
                         (startup ? " after the start-up preset" : ""));
            build();
            if (startup) processor->applyStartupPreset();
            restore(stateWith(juce::String("<PARAM id=\"") + c.id + "\" " + c.valueAttributes + "/>"));
            EXPECT_FLOAT_EQ(get(c.id), c.plays);

            const auto first = saveState();
            const auto xml = juce::AudioProcessor::getXmlFromBinary(first.getData(), int(first.getSize()));
            ASSERT_NE(xml, nullptr);
            const auto* saved = xml->getChildByAttribute("id", c.id);
            ASSERT_NE(saved, nullptr);
            EXPECT_FLOAT_EQ(float(saved->getDoubleAttribute("value")), c.plays);

            restore(first);
            EXPECT_EQ(first.toString(), saveState().toString());
            EXPECT_FLOAT_EQ(get(c.id), c.plays);
        }
    }
}

// XML allows an attribute once per element; a state that repeats one is refused like any other
// malformed state, leaving every parameter and the preset as they were.
TEST_F(FuzzRegressions, AStateThatRepeatsAnAttributeIsRefused)
{
    processor->applyStartupPreset();
    set("eq_low", 3.0f);
    const auto before = allValues();
    const auto presetBefore = processor->currentPresetId.get();
    for (const char* element : {R"(<PARAM id="eq_low" value="e_bend_range" value="46.0"/>)",
                                R"(<PARAM id="eq_low" id="eq_high" value="5"/>)"})
    {
        SCOPED_TRACE(element);
        restore(stateWith(element));
        EXPECT_EQ(allValues(), before);
        EXPECT_EQ(processor->currentPresetId.get(), presetBefore);
    }
}

// The renderer's command line (arguments separated by zero bytes): refused with one line on stderr.
TEST(FuzzRegressionsCli, RefusedCommandLinesGiveOneLineAndExitCodeTwo)
{
    const auto inputs = regressionInputs("options");
    ASSERT_FALSE(inputs.empty());
    test::ScratchFolder scratch;
    for (const auto& file : inputs)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE(file.loadFileAsData(input));
        std::vector<std::string> args(1);
        for (size_t i = 0; i < input.getSize(); ++i)
        {
            if (input[i] == 0)
                args.emplace_back();
            else
                args.back().push_back(input[i]);
        }
        const auto run = test::runRenderer(args, scratch.folder);
        EXPECT_EQ(run.exitCode, 2) << file.getFileName();
        ASSERT_FALSE(run.err.empty()) << file.getFileName();
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << file.getFileName() << ": " << run.err;
    }
}

} // namespace
} // namespace ostria
