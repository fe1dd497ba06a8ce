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
