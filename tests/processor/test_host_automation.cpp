// What a careless or hostile host can do to a running instance: NaN automation, blocks larger than it
// announced, a state restored from another thread.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <type_traits>

namespace ostria
{
namespace
{
using test::ProcessorHarness;

std::function<void(int, juce::MidiBuffer&)> atFirstBlock(const juce::MidiMessage& message)
{
    return [message](int block, juce::MidiBuffer& midi)
    {
        if (block == 0) midi.addEvent(message, 0);
    };
}

float rmsOf(const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / double(std::max<size_t>(1, samples.size() - from))));
}

bool allFinite(const EngineParams& p)
{
    bool finite = true;
    EngineParams::visitFields(
        [&](const char*, auto field)
        {
            if constexpr (std::is_same_v<std::decay_t<decltype(p.*field)>, float>)
                finite = finite && std::isfinite(p.*field);
        });
    return finite;
}

// A NaN on a parameter reaches the processor as the framework's wrappers hand a host's value on: set
// and announced to the parameter's listeners, which put it into the raw value the audio thread reads.
class NonFiniteAutomation : public testing::TestWithParam<const char*>
{
};

TEST_P(NonFiniteAutomation, ANewNoteSoundsOnceTheValueIsNumberAgain)
{
    ProcessorHarness h;
    h.prepare();
    auto* param = h.processor.parameterTree.getParameter(GetParam());
    const float restored = param->getValue();
    const auto note = juce::MidiMessage::noteOn(1, 69, juce::uint8(100));

    param->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    ASSERT_FALSE(std::isfinite(h.get(GetParam())))
        << "the raw value does not carry the NaN: nothing is tested";
    const auto during = h.render(40, 512, atFirstBlock(note));
    for (float s : during)
        ASSERT_TRUE(std::isfinite(s) && std::abs(s) < 1.0f);
    EXPECT_TRUE(allFinite(h.processor.getEngine()->getParams())) << "the NaN reached the engine";

    param->setValueNotifyingHost(restored);
    h.render(60, 512, atFirstBlock(juce::MidiMessage::noteOff(1, 69)));
    const auto after = h.render(100, 512, atFirstBlock(note));
    // The second half of a second-long note: a bowed A4 plays well above -40 dBFS.
    EXPECT_GT(rmsOf(after, after.size() / 2), 0.01f) << GetParam() << " left the instrument silent";
}

INSTANTIATE_TEST_SUITE_P(HostAutomation, NonFiniteAutomation,
                         testing::Values("tone", "contact", "vibrato", "vib_rate", "sympathy", "attack",
                                         "volume", "bend_range", "bowing", "glide", "a4", "eq_low", "room",
                                         "grit"));

// A block four times the announced size plays exactly as four announced blocks would, inside the
// buffer it was given.
TEST(HostBlocks, ABlockLargerThanAnnouncedIsRenderedWholeInsideItsBuffer)
{
    constexpr int announced = 128;
    constexpr int passed = 4 * announced;
    const auto note = juce::MidiMessage::noteOn(1, 69, juce::uint8(100));

    ProcessorHarness reference;
    reference.prepare(48000.0, announced);
    auto expected = reference.render(1, announced, atFirstBlock(note));
    const auto rest = reference.render(4 * 40 - 1, announced);
    expected.insert(expected.end(), rest.begin(), rest.end());

    ProcessorHarness h;
    h.prepare(48000.0, announced);
    // Guard samples on both sides of the block catch a write outside it.
    constexpr float guard = 12345.0f;
    juce::AudioBuffer<float> storage(2, passed + 2 * 16);
    std::vector<float> got;
    for (int b = 0; b < 40; ++b)
    {
        storage.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
            {
                storage.setSample(c, i, guard);
                storage.setSample(c, 16 + passed + i, guard);
            }
        float* channels[] = {storage.getWritePointer(0) + 16, storage.getWritePointer(1) + 16};
        juce::AudioBuffer<float> block(channels, 2, passed);
        juce::MidiBuffer midi;
        if (b == 0) midi.addEvent(note, 0);
        h.processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
            {
                ASSERT_EQ(storage.getSample(c, i), guard);
                ASSERT_EQ(storage.getSample(c, 16 + passed + i), guard);
            }
        for (int i = 0; i < passed; ++i)
        {
            got.push_back(block.getSample(0, i));
            got.push_back(block.getSample(1, i));
        }
    }
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_GT(rmsOf(got, 0), 0.01f);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "sample " << i / 2;
}

// The editor's label is updated on the message thread only: a restore on another thread leaves the
// callback to the processor's timer.
TEST(HostStateThreads, RestoreOffTheMessageThreadLeavesTheCallbackToTheMessageThread)
{
    ProcessorHarness h;
    juce::MemoryBlock state;
    h.processor.getStateInformation(state);
    std::thread::id calledOn;
    int calls = 0;
    h.processor.onPresetChanged = [&]
    {
        calledOn = std::this_thread::get_id();
        ++calls;
    };
    bool taken = false;
    std::thread host([&] { taken = h.processor.restoreState(state.getData(), int(state.getSize())); });
    host.join();
    ASSERT_TRUE(taken);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(h.processor.deliverPendingPresetChange());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_FALSE(h.processor.deliverPendingPresetChange());
    h.processor.onPresetChanged = nullptr;
}

} // namespace
} // namespace ostria
