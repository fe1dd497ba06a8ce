// Torture run: randomised performances through the whole processor at every supported rate and at
// block sizes from 1 to 8192. MPE and standard MIDI, pressure, bends, key switches, chords, every
// preset switched in the middle of phrases and parameters automated to their extremes. Checks:
//  - every output sample is finite, not subnormal and below full scale;
//  - the engine's published and readable state (string levels, bow, volume, output filters) is finite
//    and never subnormal after every block, and so is every value it carries from one sample to the next
//    (strings, body, banks, filters, reverb rings) every 20 ms of audio;
//  - after the last note ends, the output reaches exact silence within a bounded time;
//  - after that silence a plain note still sounds (a NaN caught inside the model would leave it mute).
// Usage: violin_torture [--seconds S] [--seed N]   (S: wall-clock budget, default 120)
#include "OstriaViolinProcessor.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ostria;

namespace
{
constexpr std::array<double, 5> kRates{22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr std::array<int, 5> kBlocks{1, 7, 64, 512, 8192};
// The strings' ring plus the longest room: exact silence must come within this after the last note.
constexpr double kSilenceLimitSeconds = 30.0;

struct Rng
{
    uint32_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return int(next() % uint32_t(n)); }
    float unit() { return float(next() >> 8) / float(1 << 24); }
    bool chance(float p) { return unit() < p; }
};

struct Figures
{
    double audioSeconds = 0.0;
    long long blocks = 0, events = 0, presetSwitches = 0, failures = 0, stateWalks = 0;
    double longestSilenceWait = 0.0;
    float peak = 0.0f;
};

bool usable(float x)
{
    return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL;
}

class Torture
{
  public:
    Torture(uint32_t seed)
        : rng{seed == 0 ? 1u : seed},
          processor(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-torture-none"))
    {
        presets = processor.presetLibrary.allPresets();
        midi.ensureSize(1 << 16);
    }

    // One configuration: prepare, play `phrases` random phrases, then the end-of-performance checks.
    void run(double sampleRate, int blockSize, int phrases)
    {
        rate = sampleRate;
        block = blockSize;
        sinceWalk = 0;
        processor.setPlayConfigDetails(0, 2, rate, block);
        processor.prepareToPlay(rate, block);
        buffer.setSize(2, block);
        where = "rate " + std::to_string(int(rate)) + " block " + std::to_string(block);

        for (int p = 0; p < phrases; ++p)
            phrase();
        endAndWaitForSilence();
        probeStillSounds();
    }

    Figures figures;

  private:
    void fail(const char* what, double value)
    {
        if (figures.failures++ < 20) std::printf("FAIL %s: %s (%g)\n", where.c_str(), what, value);
    }

    void setParam(int index, float normalised)
    {
        auto* param = processor.getParameters()[index];
        param->setValueNotifyingHost(normalised);
    }

    // Extremes half the time: the ends of the ranges are where models break.
    float automationValue()
    {
        const int kind = rng.below(4);
        return kind == 0 ? 0.0f : kind == 1 ? 1.0f : rng.unit();
    }

    void add(uint8_t a, uint8_t b, uint8_t c, int position)
    {
        const uint8_t bytes[3] = {a, b, c};
        midi.addEvent(bytes, 3, position);
        ++figures.events;
    }

    void addTwo(uint8_t a, uint8_t b, int position)
    {
        const uint8_t bytes[2] = {a, b};
        midi.addEvent(bytes, 2, position);
        ++figures.events;
    }

    void processOne()
    {
        processor.processBlock(buffer, midi);
        midi.clear();
        ++figures.blocks;
        figures.audioSeconds += block / rate;
        sinceWalk += block;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = buffer.getReadPointer(ch);
            for (int i = 0; i < block; ++i)
            {
                if (!usable(x[i])) fail("output not finite or subnormal", double(x[i]));
                const float a = std::fabs(x[i]);
                if (!(a < 1.0f)) fail("output at or above full scale", double(x[i]));
                if (a > figures.peak) figures.peak = a;
            }
        }
        checkState();
    }

    void checkState()
    {
        const auto* engine = processor.getEngine();
        const auto& player = engine->getPlayer();
        for (int k = 0; k < 4; ++k)
            if (!usable(player.stringLevel(k))) fail("string level", double(player.stringLevel(k)));
        const float values[] = {player.currentBowTarget(), player.currentContact(), player.currentPressure(),
                                player.currentBowDirection(), engine->getVolumeGain()};
        for (float v : values)
            if (!usable(v)) fail("bow or volume state", double(v));
        // The body's and the radiation's own state every block; the whole engine's (with the long rings)
        // below, less often.
        auto check = [this](const char* part, const float* run, int n)
        {
            for (int i = 0; i < n; ++i)
                if (!usable(run[i]))
                {
                    fail(part, double(run[i]));
                    return;
                }
        };
        engine->getRadiation().visitState(check);
        engine->getBody().visitState(check);
        if (sinceWalk >= int(0.02 * rate))
        {
            sinceWalk = 0;
            ++figures.stateWalks;
            engine->visitState(check);
        }
    }

    // A few seconds of random playing, in blocks, with events at random positions.
    void phrase()
    {
        const bool standard = rng.chance(0.5f);
        setParam(18, standard ? 1.0f : 0.0f);     // midi_mode
        setParam(19, float(rng.below(7)) / 6.0f); // bow_control
        setParam(20, float(rng.below(5)) / 4.0f); // string
        const double phraseSeconds = 0.5 + 2.5 * rng.unit();
        const int blocksInPhrase = std::max(1, int(phraseSeconds * rate / block));
        const int switchAt = rng.below(blocksInPhrase);

        for (int b = 0; b < blocksInPhrase; ++b)
        {
            const int eventsHere =
                block == 1 ? (rng.chance(0.002f) ? 1 : 0) : rng.below(block >= 512 ? 12 : 3);
            for (int e = 0; e < eventsHere; ++e)
                randomEvent(standard, rng.below(block));
            if (rng.chance(block >= 512 ? 0.3f : 0.01f)) setParam(rng.below(31), automationValue());
            if (b == switchAt && !presets.empty())
            {
                processor.applyPreset(*presets[size_t(rng.below(int(presets.size())))]);
                setParam(18, standard ? 1.0f : 0.0f);
                ++figures.presetSwitches;
            }
            processOne();
        }
    }

    void randomEvent(bool standard, int position)
    {
        const int channel = standard ? rng.below(16) : 1 + rng.below(15);
        const int note = rng.chance(0.05f) ? 24 + rng.below(3) : 50 + rng.below(50);
        switch (rng.below(10))
        {
        case 0:
        case 1:
        case 2:
        {
            // A note, sometimes a chord of two to four.
            const int count = rng.chance(0.3f) ? 2 + rng.below(3) : 1;
            for (int i = 0; i < count; ++i)
            {
                const int ch = standard ? channel : 1 + (channel + i - 1) % 15;
                add(uint8_t(0x90 | ch), uint8_t(std::min(127, note + 4 * i)), uint8_t(1 + rng.below(127)),
                    position);
                held.push_back({ch, std::min(127, note + 4 * i)});
            }
            break;
        }
        case 3:
        case 4:
            if (!held.empty())
            {
                const size_t i = size_t(rng.below(int(held.size())));
                add(uint8_t(0x80 | held[i].channel), uint8_t(held[i].note), uint8_t(rng.below(128)),
                    position);
                held.erase(held.begin() + long(i));
            }
            break;
        case 5:
            add(uint8_t(0xe0 | channel), uint8_t(rng.below(128)),
                uint8_t(rng.chance(0.3f) ? (rng.chance(0.5f) ? 0 : 127) : rng.below(128)), position);
            break;
        case 6:
            addTwo(uint8_t(0xd0 | channel), uint8_t(rng.chance(0.3f) ? 127 : rng.below(128)), position);
            break;
        case 7:
        {
            static constexpr uint8_t kControllers[] = {1, 2, 11, 64, 74, 7, 10};
            add(uint8_t(0xb0 | channel), kControllers[rng.below(7)], uint8_t(rng.below(128)), position);
            break;
        }
        case 8:
            add(uint8_t(0xa0 | channel), uint8_t(note), uint8_t(rng.below(128)), position);
            break;
        default:
            add(uint8_t(0x90 | channel), uint8_t(note), uint8_t(rng.below(128)), position); // velocity 0 too
            held.push_back({channel, note});
            break;
        }
    }

    void endAndWaitForSilence()
    {
        for (const auto& h : held)
            add(uint8_t(0x80 | h.channel), uint8_t(h.note), 0, 0);
        held.clear();
        for (int ch = 0; ch < 16; ++ch)
        {
            add(uint8_t(0xb0 | ch), 64, 0, 0);
            add(uint8_t(0xb0 | ch), 123, 0, 0);
        }
        double waited = 0.0;
        for (;;)
        {
            processOne();
            waited += block / rate;
            bool silent = true;
            for (int ch = 0; ch < 2 && silent; ++ch)
            {
                const float* x = buffer.getReadPointer(ch);
                for (int i = 0; i < block && silent; ++i)
                    silent = x[i] == 0.0f;
            }
            if (silent && waited > 0.1) break;
            if (waited > kSilenceLimitSeconds)
            {
                fail("no exact silence after the last note (seconds)", waited);
                break;
            }
        }
        figures.longestSilenceWait = std::max(figures.longestSilenceWait, waited);
    }

    void probeStillSounds()
    {
        if (const auto* plain = processor.presetLibrary.findPreset("factory/Natural Bow"))
            processor.applyPreset(*plain);
        setParam(19, 1.0f / 6.0f); // bow control: velocity
        add(0x91, 24, 100, 0);     // back to arco
        add(0x91, 69, 110, 0);
        float peak = 0.0f;
        const int blocks = std::max(1, int(0.5 * rate / block));
        for (int b = 0; b < blocks; ++b)
        {
            processOne();
            for (int i = 0; i < block; ++i)
                peak = std::max(peak, std::fabs(buffer.getSample(0, i)));
        }
        add(0x81, 69, 0, 0);
        processOne();
        if (peak < 1e-4f) fail("a note after the performance is mute (peak)", double(peak));
        held.clear();
    }

    struct Held
    {
        int channel, note;
    };

    Rng rng;
    juce::ScopedJuceInitialiser_GUI juceInit;
    OstriaViolinProcessor processor;
    std::vector<const Preset*> presets;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<Held> held;
    double rate = 48000.0;
    int block = 512;
    int sinceWalk = 0; // host samples since the last walk of the whole engine state
    std::string where;
};
} // namespace

int main(int argc, char** argv)
{
    double budget = 120.0;
    uint32_t seed = 12345;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--seconds") == 0) budget = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
    }

    Torture torture(seed);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start]
    { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int rounds = 0;
    // Whole rounds over every rate and block size while another round fits the budget; at least one.
    do
    {
        for (double rate : kRates)
            for (int block : kBlocks)
                torture.run(rate, block, 2);
        ++rounds;
    } while (elapsed() * (rounds + 1) / rounds <= budget);

    const auto& f = torture.figures;
    std::printf(
        "torture: %d rounds of 25 rate/block configurations in %.0f s wall; %.0f s of audio, %lld blocks, "
        "%lld MIDI events, %lld preset switches, %lld walks of the whole engine state; peak %.4f; longest "
        "wait for exact silence %.2f s; %lld failures\n",
        rounds, elapsed(), f.audioSeconds, f.blocks, f.events, f.presetSwitches, f.stateWalks, double(f.peak),
        f.longestSilenceWait, f.failures);
    return f.failures == 0 ? 0 : 1;
}
