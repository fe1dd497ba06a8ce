/*
 * Works out how many frames a render needs, then runs the processor offline over them block by
 * block. Each block receives the MIDI events due in it, adds its peak and energy to RenderStats,
 * and streams its samples to a FloatWavWriter. The processor is prepared at the start and released
 * at the end of each render, including one cut short by a failed write. Events are consumed in
 * order through a single index, so performance.events must be sorted by time or a later-listed
 * earlier event arrives late.
 */
#include "Render.h"

#include "MidiBufferAppend.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ostria::cli
{

uint64_t framesFor(const MidiPerformance& performance, double tailSeconds, int rate)
{
    const double seconds = performance.lengthSeconds + tailSeconds;
    // The small epsilon keeps floating-point error from adding a frame: 2.0 s at 48000 Hz stays
    // 96000 frames even if the product comes out as 96000.0000001.
    const double frames = std::ceil(seconds * rate - 1e-9);
    // Far beyond what a WAV file holds; the caller reports that.
    return frames > 1e15 ? uint64_t(1e15) : uint64_t(std::max(frames, 0.0));
}

std::string renderPerformance(juce::AudioProcessor& processor, const MidiPerformance& performance, int rate,
                              int blockSize, uint64_t frames, FloatWavWriter& writer,
                              const std::function<void(double)>& progress, RenderStats& stats)
{
    processor.setNonRealtime(true);
    processor.setPlayConfigDetails(0, 2, double(rate), blockSize);
    processor.prepareToPlay(double(rate), blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(size_t(256));
    size_t nextEvent = 0;
    const auto start = std::chrono::steady_clock::now();
    std::string error;

    for (uint64_t done = 0; done < frames;)
    {
        const int n = int(std::min<uint64_t>(uint64_t(blockSize), frames - done));
        const bool last = done + uint64_t(n) >= frames;
        midi.clear();
        while (nextEvent < performance.events.size())
        {
            const TimedMidiEvent& e = performance.events[nextEvent];
            // An event's sample position from its time, for example 0.5 s at 48000 Hz gives 24000.
            const auto position = uint64_t(std::llround(e.seconds * rate));
            // In the last block every remaining event is taken, including those past its end.
            if (position >= done + uint64_t(n) && !last) break;
            // Events at or past the end of the final block are handled after its samples.
            const int offset = int(std::min<uint64_t>(position - std::min(position, done), uint64_t(n)));
            appendMidiEvent(midi, e.bytes, e.size, offset);
            ++nextEvent;
        }

        // The full-size buffer is reused, and each block wraps a view of its first n frames, so a
        // shorter final block needs no reallocation.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        processor.processBlock(view, midi);

        const float* left = view.getReadPointer(0);
        const float* right = view.getReadPointer(1);
        for (int i = 0; i < n; ++i)
        {
            stats.peak = std::max({stats.peak, std::fabs(left[i]), std::fabs(right[i])});
            stats.sumSquares += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        // A failed write stops the loop, and the error is returned only after the processor has
        // been released.
        if (!writer.write(left, right, n))
        {
            error = writer.lastError();
            break;
        }
        done += uint64_t(n);
        stats.frames = done;
        if (progress) progress(double(done) / double(frames));
    }

    stats.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    processor.releaseResources();
    return error;
}

} // namespace ostria::cli
