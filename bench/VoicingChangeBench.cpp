// What a "Strings" voicing change costs the audio thread: the processor on a held note with the voicing
// changed before every block (compare with BM_HeldNoteStartupPreset, the same note with no change), and
// the engine's parameter hand-over alone, with and without a voicing change. Creating an engine, which
// designs every voicing's body and radiation, is measured too: it runs where audio is stopped.
#include "OstriaViolinProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kBlock = 512;

void BM_HeldNoteStringsChangedEveryBlock(benchmark::State& state)
{
    const double rate = double(state.range(0));
    ostria::OstriaViolinProcessor processor(
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-bench-no-user-presets"));
    processor.setPlayConfigDetails(0, 2, rate, kBlock);
    processor.prepareToPlay(rate, kBlock);
    auto* strings = processor.parameterTree.getParameter("tone_test");
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 11, 100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 69, juce::uint8(100)), 0);
    processor.processBlock(buffer, midi);
    midi.clear();
    for (int i = 0; i < 40; ++i)
        processor.processBlock(buffer, midi);

    int voicing = 0;
    for (auto _ : state)
    {
        voicing = (voicing + 1) % 3;
        strings->setValueNotifyingHost(strings->convertTo0to1(float(voicing)));
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
    }
    state.counters["rtf"] =
        benchmark::Counter(double(state.iterations()) * kBlock / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeldNoteStringsChangedEveryBlock)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(96000)
    ->Unit(benchmark::kMicrosecond);

// applyParams alone; "change" 1: a new voicing every call.
void BM_EngineApplyParams(benchmark::State& state)
{
    auto engine = ostria::ViolinEngine::create(48000.0);
    ostria::EngineParams p;
    p.bodyModeFeedback = 0.0f;
    engine->applyParams(p);
    const bool change = state.range(0) != 0;
    for (auto _ : state)
    {
        if (change) p.stringsVoicing = (p.stringsVoicing + 1) % 3;
        engine->applyParams(p);
        benchmark::DoNotOptimize(engine->getBody().feedGain[4]);
    }
}
BENCHMARK(BM_EngineApplyParams)->ArgName("change")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EngineCreate(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto engine = ostria::ViolinEngine::create(double(state.range(0)));
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(BM_EngineCreate)->ArgName("rate")->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);
} // namespace
