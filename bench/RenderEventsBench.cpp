// One block holding many MIDI events at one instant, fed as violin-render feeds it: the events are put
// into the block's buffer, then the processor handles the block. "per_event" (time per event) must stay flat
// as the count grows; the framework's own insertion ("FrameworkInsert") grows with the count.
#include "MidiBufferAppend.h"
#include "OstriaViolinProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

template <bool appendAtEnd> void eventsAtOneInstant(benchmark::State& state)
{
    ostria::OstriaViolinProcessor processor(
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-bench-no-user-presets"));
    processor.setPlayConfigDetails(0, 2, kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        midi.clear();
        for (int i = 0; i < count; ++i)
        {
            const uint8_t event[3] = {0x90, 69, uint8_t(i % 2 == 0 ? 100 : 0)};
            if (appendAtEnd)
                ostria::cli::appendMidiEvent(midi, event, 3, 0);
            else
                midi.addEvent(event, 3, 0);
        }
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
    }
    state.counters["per_event"] = benchmark::Counter(
        double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EventsAtOneInstantRenderer(benchmark::State& state)
{
    eventsAtOneInstant<true>(state);
}
void BM_EventsAtOneInstantFrameworkInsert(benchmark::State& state)
{
    eventsAtOneInstant<false>(state);
}

BENCHMARK(BM_EventsAtOneInstantRenderer)->Arg(10000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventsAtOneInstantFrameworkInsert)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
} // namespace
