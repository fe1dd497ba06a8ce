// Speed of the whole instrument as a host runs it: the processor at a host rate of 44.1, 48 or 96 kHz
// (the engine runs at twice the first two and at 96 kHz itself) in 512-sample blocks on a held, bowed
// note. "rtf" is seconds of audio per second of CPU time (above 1 is faster than real time). The
// engine's kernels alone are measured by engine_bench.
#include "OstriaViolinProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kBlock = 512;

juce::File noUserPresets()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-bench-no-user-presets");
}

void runHeldNote(benchmark::State& state, ostria::OstriaViolinProcessor& processor)
{
    const double rate = double(state.range(0));
    processor.setPlayConfigDetails(0, 2, rate, kBlock);
    processor.prepareToPlay(rate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    // A bowed A4 with pressure and expression, past its attack before timing starts.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 11, 100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 69, juce::uint8(100)), 0);
    midi.addEvent(juce::MidiMessage::channelPressureChange(1, 90), 0);
    processor.processBlock(buffer, midi);
    midi.clear();
    for (int i = 0; i < 40; ++i)
        processor.processBlock(buffer, midi);

    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
    }
    state.counters["rtf"] =
        benchmark::Counter(double(state.iterations()) * kBlock / rate, benchmark::Counter::kIsRate);
}

// The start-up preset, whatever it is.
void BM_HeldNoteStartupPreset(benchmark::State& state)
{
    ostria::OstriaViolinProcessor processor(noUserPresets());
    runHeldNote(state, processor);
}

// The whole-instrument settings of "Bright Live Player" (bright strings, wood body with bow drift) with
// the reverb on.
void BM_HeldNoteBrightLivePlayer(benchmark::State& state)
{
    ostria::OstriaViolinProcessor processor(noUserPresets());
    if (const auto* preset = processor.presetLibrary.findPreset("factory/Bright Live Player"))
        processor.applyPreset(*preset);
    else
    {
        state.SkipWithError("preset \"factory/Bright Live Player\" not found");
        return;
    }
    auto* reverb = processor.parameterTree.getParameter("reverb");
    if (reverb->convertFrom0to1(reverb->getValue()) <= 0.0f)
        reverb->setValueNotifyingHost(reverb->convertTo0to1(0.2f));
    runHeldNote(state, processor);
}

BENCHMARK(BM_HeldNoteStartupPreset)
    ->ArgName("rate")
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeldNoteBrightLivePlayer)
    ->ArgName("rate")
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
