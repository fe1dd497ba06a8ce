#pragma once

#include "MidiFileReader.h"
#include "WavWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ostria::cli
{

struct RenderStats
{
    uint64_t frames = 0;
    float peak = 0.0f;
    double sumSquares = 0.0; // over both channels
    double wallSeconds = 0.0;
};

// Total frames for a performance plus the tail, at the rate.
uint64_t framesFor(const MidiPerformance& performance, double tailSeconds, int rate);

// Drives the processor as a host does: prepares it for the rate and block size, then processes block
// after block, each with the MIDI events that fall into it, and writes the output. `progress` receives
// the fraction done. Returns the reason when the output cannot be written.
std::string renderPerformance(juce::AudioProcessor& processor, const MidiPerformance& performance, int rate,
                              int blockSize, uint64_t frames, FloatWavWriter& writer,
                              const std::function<void(double)>& progress, RenderStats& stats);

} // namespace ostria::cli
