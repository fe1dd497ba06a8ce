#include "AllocationCounter.h"
#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace ostria
{
namespace
{
using namespace editortest;

// The processor's one call for its editor reaches the editor's code.
TEST(EditorLifecycle, TheProcessorCreatesAnEditorForItself)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getAudioProcessor(), processor.get());
    processor->editorBeingDeleted(editor.get());
}

// The standalone's life: the audio device plays a held note the whole time while the player opens and
// closes the editor again and again, playing a computer key each time.
TEST(EditorLifecycle, OpensAndClosesAHundredTimesWhileANotePlays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = makeProcessor();
    processor->setPlayConfigDetails(0, 2, 48000.0, 256);
    processor->prepareToPlay(48000.0, 256);

    std::atomic<bool> stop{false}, started{false}, finite{true};
    std::atomic<size_t> audioAllocations{0};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 69, juce::uint8(100)), 0);
            processor->processBlock(buffer, midi);
            midi.clear();
            started = true;

            test::ScopedThreadAllocationCount count;
            while (!stop.load())
            {
                processor->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (!std::isfinite(buffer.getSample(ch, i))) finite = false;
                ++blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            audioAllocations = count.count();
        });
    while (!started.load())
        std::this_thread::yield();

    std::set<int> down;
    for (int i = 0; i < 100; ++i)
    {
        auto editor = std::make_unique<OstriaViolinEditor>(*processor);
        auto& keys = editor->getContent().computerKeyboard;
        keys.isKeyDown = [&down](int c) { return down.count(c) > 0; };
        keys.currentModifiers = [] { return juce::ModifierKeys(); };
        down = {'a'};
        editor->getContent().keyStateChanged(true);
        if (i % 10 == 0) pumpMessages(5); // let the controls' timers run now and then
        closeEditor(*processor, editor);
        down.clear();
    }

    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(audioAllocations.load(), 0u);

    // Every computer-key note was released with its editor; the MIDI note still sounds.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    EXPECT_TRUE(processor->display.isHeld(69));
    EXPECT_FALSE(processor->display.isHeld(60));
    EXPECT_GT(buffer.getMagnitude(0, 256), 0.0f);
}

} // namespace
} // namespace ostria
