#pragma once

#include "OstriaViolinProcessor.h"

#include <functional>
#include <vector>

namespace ostria::test
{

// A processor driven the way a host drives it, with no user presets.
struct ProcessorHarness
{
    static juce::File noUserPresets()
    {
        return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-no-user-presets");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    OstriaViolinProcessor processor{noUserPresets()};

    void prepare(double rate = 48000.0, int block = 512)
    {
        processor.setPlayConfigDetails(0, 2, rate, block);
        processor.prepareToPlay(rate, block);
    }

    void set(const char* id, float realValue)
    {
        auto* p = processor.parameterTree.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(realValue));
    }

    float get(const char* id) { return processor.parameterTree.getRawParameterValue(id)->load(); }

    // Renders `blocks` blocks of `blockSize`; `midiFor(blockIndex, midi)` fills each block's MIDI.
    // Returns left and right, one after the other per sample.
    std::vector<float> render(int blocks, int blockSize,
                              const std::function<void(int, juce::MidiBuffer&)>& midiFor = {})
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (midiFor) midiFor(b, midi);
            processor.processBlock(buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                out.push_back(buffer.getSample(0, i));
                out.push_back(buffer.getSample(1, i));
            }
        }
        return out;
    }
};

inline float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

} // namespace ostria::test
