// Whether any block takes too long: the processor at 48 kHz in 64-sample blocks (1.33 ms each) plays
// through every factory preset a performance of separate notes, legato changes, a chord, pitch bends,
// mod wheel and MPE-style expression, "Strings" and "Body" voicing changes under a held note, and a
// restore of a saved state. Preset changes and state restores happen between blocks, as a host does them
// on its message thread. Every block's processBlock time is recorded as the thread's CPU time (what the
// block's own work costs, whatever else the machine runs) and as wall time (which a busy machine adds
// its preemptions to). The counters give the median, the 99.9th percentile and the longest block of
// each in microseconds, the longest as a share of the block's duration ("maxShare", from CPU time: the
// goal is below 0.3) and the blocks above 30 %; the label names what came just before the longest block.
// Each run plays the same blocks, so "bestMaxUs" (and "bestMaxShare") takes every block's shortest CPU
// time over the runs and gives the longest of those: what the work itself costs, with the one-off
// interference of a shared machine left out.
// QV_WORST_BLOCKS=N lists the N longest blocks (CPU time) on stderr with what came before each.
#include "OstriaViolinProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kBlockUs = 1.0e6 * kBlock / kRate;

double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1.0e6 + double(t.tv_nsec) * 1.0e-3;
}

// One step of the performance: something done before a block (MIDI into the block, or a change on the
// "message thread"), then the block.
struct Step
{
    int block;
    std::string what;
    std::function<void(juce::MidiBuffer&)> action;
};

class Performance
{
  public:
    explicit Performance(ostria::OstriaViolinProcessor& p) : processor(p) {}

    void at(double seconds, std::string what, std::function<void(juce::MidiBuffer&)> action)
    {
        steps.push_back({int(seconds * kRate / kBlock), std::move(what), std::move(action)});
    }
    void midiAt(double seconds, std::string what, std::vector<juce::MidiMessage> messages)
    {
        at(seconds, std::move(what),
           [messages](juce::MidiBuffer& midi)
           {
               for (const auto& m : messages)
                   midi.addEvent(m, 0);
           });
    }
    void parameterAt(double seconds, const char* id, float value)
    {
        auto* parameter = processor.parameterTree.getParameter(id);
        at(seconds, std::string(id) + " = " + std::to_string(value),
           [parameter, value](juce::MidiBuffer&)
           { parameter->setValueNotifyingHost(parameter->convertTo0to1(value)); });
    }

    // Plays the steps in order; every block's CPU and wall time go to `cpu` and `wall`, the step before it
    // to `before`.
    void play(std::vector<double>& cpu, std::vector<double>& wall, std::vector<const std::string*>& before,
              double seconds)
    {
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step& a, const Step& b) { return a.block < b.block; });
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        const int blocks = int(seconds * kRate / kBlock);
        size_t next = 0;
        const std::string* last = &none;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            for (; next < steps.size() && steps[next].block <= b; ++next)
            {
                steps[next].action(midi);
                last = &steps[next].what;
            }
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuUs();
            processor.processBlock(buffer, midi);
            const double cpuEnd = threadCpuUs();
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
            cpu.push_back(cpuEnd - cpuStart);
            wall.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            before.push_back(last);
        }
    }

  private:
    ostria::OstriaViolinProcessor& processor;
    std::vector<Step> steps;
    const std::string none = "(start)";
};

// The performance for one preset, from `t` on; returns its length in seconds.
double perform(Performance& p, ostria::OstriaViolinProcessor& processor, const ostria::Preset& preset,
               const juce::MemoryBlock& savedState, int index, double t)
{
    using M = juce::MidiMessage;
    p.at(t, "preset " + ostria::presetId(preset),
         [&processor, &preset](juce::MidiBuffer&) { processor.applyPreset(preset); });
    // Separate notes, with expression, pressure and the bow on the velocity.
    p.midiAt(t + 0.05, "note-on", {M::controllerEvent(1, 11, 100), M::noteOn(1, 67, juce::uint8(100))});
    p.midiAt(t + 0.40, "note-off", {M::noteOff(1, 67)});
    p.midiAt(t + 0.45, "note-on", {M::noteOn(1, 74, juce::uint8(80))});
    // Legato: the next note before the last one's release, twice, across strings.
    p.midiAt(t + 0.75, "legato note-on", {M::noteOn(1, 76, juce::uint8(90))});
    p.midiAt(t + 0.80, "legato note-off", {M::noteOff(1, 74)});
    p.midiAt(t + 1.05, "legato note-on", {M::noteOn(1, 69, juce::uint8(90))});
    p.midiAt(t + 1.10, "legato note-off", {M::noteOff(1, 76)});
    // Pitch bend, mod wheel and pressure moving under the held note.
    for (int i = 0; i < 8; ++i)
        p.midiAt(t + 1.15 + 0.02 * i, "bend, wheel and pressure",
                 {M::pitchWheel(1, 8192 + 400 * i), M::controllerEvent(1, 1, 10 * i),
                  M::channelPressureChange(1, 60 + 5 * i), M::controllerEvent(1, 74, 64 + 6 * i)});
    p.midiAt(t + 1.35, "note-off", {M::noteOff(1, 69), M::pitchWheel(1, 8192)});
    // A three-note chord.
    p.midiAt(t + 1.40, "chord",
             {M::noteOn(1, 55, juce::uint8(100)), M::noteOn(1, 62, juce::uint8(100)),
              M::noteOn(1, 71, juce::uint8(100))});
    p.midiAt(t + 1.75, "chord off", {M::noteOff(1, 55), M::noteOff(1, 62), M::noteOff(1, 71)});
    // Voicing changes under a held note.
    p.midiAt(t + 1.80, "note-on", {M::noteOn(1, 64, juce::uint8(100))});
    p.parameterAt(t + 1.90, "tone_test", float((index + 1) % 3));
    p.parameterAt(t + 2.00, "wood_tone", float((index + 1) % 3));
    p.parameterAt(t + 2.10, "tone_test", float((index + 2) % 3));
    p.parameterAt(t + 2.20, "wood_tone", float((index + 2) % 3));
    // A host restores a saved state while the note still sounds, then the note ends.
    p.at(t + 2.30, "state restore",
         [&processor, &savedState](juce::MidiBuffer&)
         { processor.setStateInformation(savedState.getData(), int(savedState.getSize())); });
    p.midiAt(t + 2.50, "note-off", {M::noteOff(1, 64)});
    p.midiAt(t + 2.55, "note-on", {M::noteOn(1, 72, juce::uint8(70))});
    p.midiAt(t + 2.85, "note-off", {M::noteOff(1, 72)});
    return 3.0;
}

double percentile(std::vector<double> sorted, double q)
{
    const size_t i = std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5));
    return sorted[i];
}

void BM_BlockTimes(benchmark::State& state)
{
    std::vector<double> cpu, wall;
    std::vector<const std::string*> before;
    std::vector<std::unique_ptr<ostria::OstriaViolinProcessor>> processors;
    std::vector<std::unique_ptr<Performance>> performances;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<ostria::OstriaViolinProcessor>(
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("qv-bench-no-user-presets"));
        processor->setPlayConfigDetails(0, 2, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
        // A state saved with another preset than the one playing when it is restored.
        if (const auto* natural = processor->presetLibrary.findPreset("factory/Natural Bow"))
            processor->applyPreset(*natural);
        juce::MemoryBlock saved;
        processor->getStateInformation(saved);
        auto performance = std::make_unique<Performance>(*processor);
        double t = 0.0;
        int index = 0;
        for (const auto* preset : processor->presetLibrary.allPresets())
            t += perform(*performance, *processor, *preset, saved, index++, t);
        state.ResumeTiming();

        performance->play(cpu, wall, before, t);

        // Kept alive: the steps refer to the processor, its presets and the saved state.
        processors.push_back(std::move(processor));
        performances.push_back(std::move(performance));
    }
    if (cpu.empty()) return;
    const auto report = [&state](const std::vector<double>& times, const std::string& prefix)
    {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        state.counters[prefix + "MedianUs"] = percentile(sorted, 0.5);
        state.counters[prefix + "P999Us"] = percentile(sorted, 0.999);
        state.counters[prefix + "MaxUs"] = sorted.back();
        state.counters[prefix + "Over30pc"] =
            double(std::count_if(times.begin(), times.end(), [](double us) { return us > 0.3 * kBlockUs; }));
    };
    report(cpu, "cpu");
    report(wall, "wall");
    const auto longest = size_t(std::max_element(cpu.begin(), cpu.end()) - cpu.begin());
    const size_t perRun = cpu.size() / size_t(state.iterations());
    std::vector<double> best(cpu.begin(), cpu.begin() + long(perRun));
    for (size_t i = perRun; i < cpu.size(); ++i)
        best[i % perRun] = std::min(best[i % perRun], cpu[i]);
    const double bestMax = *std::max_element(best.begin(), best.end());
    state.counters["bestMaxUs"] = bestMax;
    state.counters["bestMaxShare"] = bestMax / kBlockUs;
    state.counters["blocks"] = double(cpu.size());
    state.counters["maxShare"] = cpu[longest] / kBlockUs;
    state.SetLabel("longest after: " + *before[longest]);

    if (const char* worst = std::getenv("QV_WORST_BLOCKS"))
    {
        std::vector<size_t> order(cpu.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const size_t n = std::min(order.size(), size_t(std::max(0, std::atoi(worst))));
        std::partial_sort(order.begin(), order.begin() + long(n), order.end(),
                          [&cpu](size_t a, size_t b) { return cpu[a] > cpu[b]; });
        for (size_t i = 0; i < n; ++i)
            std::fprintf(stderr, "run %zu block %zu: %.1f us CPU, %.1f us wall, after %s\n",
                         order[i] / perRun, order[i] % perRun, cpu[order[i]], wall[order[i]],
                         before[order[i]]->c_str());
    }
}
BENCHMARK(BM_BlockTimes)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
