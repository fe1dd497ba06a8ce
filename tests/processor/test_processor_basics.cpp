/*
 * Checks the processor's fixed identity: its name, tail length, MIDI and MPE flags and editor. It
 * also checks the single stereo output bus, which bus layouts are accepted, and that the parameter
 * listener hears every parameter except the two wheels.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace ostria
{
namespace
{
using test::ProcessorHarness;
using Set = juce::AudioChannelSet;

TEST(Processor, ReportsItsIdentity)
{
    ProcessorHarness h;
    auto& p = h.processor;
    EXPECT_EQ(p.getName(), "Quillmere Violin");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.supportsMPE());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());

    // There are no input buses at all, and one enabled stereo output, so the processor reports 2
    // outputs and 0 inputs.
    EXPECT_EQ(p.getBusCount(true), 0);
    ASSERT_EQ(p.getBusCount(false), 1);
    auto* out = p.getBus(false, 0);
    EXPECT_EQ(out->getName(), "Output");
    EXPECT_EQ(out->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE(out->isEnabled());
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
}

TEST(Processor, AcceptsOnlyAStereoOutputWithoutAnActiveInput)
{
    struct Case
    {
        juce::Array<Set> inputs, outputs;
        bool accepted;
    };
    // A disabled input counts as no input. Any active input, an output other than stereo, or no
    // output bus is refused.
    const Case cases[] = {
        {{}, {Set::stereo()}, true},
        {{Set::disabled()}, {Set::stereo()}, true},
        {{}, {Set::mono()}, false},
        {{}, {Set::create5point1()}, false},
        {{}, {}, false},
        {{Set::stereo()}, {Set::stereo()}, false},
        {{Set::mono()}, {Set::stereo()}, false},
    };
    ProcessorHarness h;
    for (const Case& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ(h.processor.isBusesLayoutSupported(layout), c.accepted)
            << c.inputs.size() << " inputs, output " << layout.getMainOutputChannelSet().getDescription();
    }
}

// Records which parameters reach the processor's parameter listener.
class ListenedProcessor : public OstriaViolinProcessor
{
  public:
    using OstriaViolinProcessor::OstriaViolinProcessor;
    // Records the id, then forwards the call, so the processor's own handling still runs.
    void parameterChanged(const juce::String& id, float value) override
    {
        heard.insert(id.toStdString());
        OstriaViolinProcessor::parameterChanged(id, value);
    }
    std::set<std::string> heard;
};

TEST(Processor, ListensToEveryParameterButTheWheels)
{
    juce::ScopedJuceInitialiser_GUI init;
    // Built directly, not through the harness, so the subclass override is the instance under
    // test; the initialiser sets up the framework first.
    ListenedProcessor p(ProcessorHarness::noUserPresets());
    // Clears anything heard during construction, so only the flips below count.
    p.heard.clear();
    for (auto* param : p.getParameters())
    {
        const float now = param->getValue();
        // Moves each parameter to the far end from where it sits, so its value actually changes.
        param->setValueNotifyingHost(now < 0.5f ? 1.0f : 0.0f);
    }
    // 29 of 31 ids are heard: neither wheel, but volume and tone_test among the rest.
    EXPECT_EQ(p.heard.size(), 29u);
    EXPECT_EQ(p.heard.count("mod_wheel"), 0u);
    EXPECT_EQ(p.heard.count("pitch_bend"), 0u);
    EXPECT_EQ(p.heard.count("volume"), 1u);
    EXPECT_EQ(p.heard.count("tone_test"), 1u);
}

} // namespace
} // namespace ostria
