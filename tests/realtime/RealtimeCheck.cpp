// Plays a varied performance through the processor under clang's real-time sanitizer: every factory
// preset, every parameter at its ends and in between, both MIDI modes, notes, chords, key switches,
// bends, pressure, controllers, system exclusive, keyboard notes, at several rates and block sizes.
// processBlock is marked nonblocking, so any allocation, lock or blocking system call made inside it
// ends the program with a report. Parameter changes, preset changes and preparation happen between
// blocks, where a host's own wrapper makes them.
#include "OstriaViolinProcessor.h"

#include <cmath>
#include <cstdio>

using namespace ostria;

namespace
{
struct Player
{
    OstriaViolinProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int block = 512;
    long long blocks = 0;
    float peak = 0.0f;
    bool finite = true;

    void add(std::initializer_list<juce::uint8> bytes, int position)
    {
        midi.addEvent(std::data(bytes), int(bytes.size()), position);
    }

    void play(int count)
    {
        for (int b = 0; b < count; ++b)
        {
            processor.processBlock(buffer, midi);
            midi.clear();
            ++blocks;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float s = buffer.getSample(ch, i);
                    finite = finite && std::isfinite(s);
                    peak = std::max(peak, std::fabs(s));
                }
        }
    }

    void phrase(bool standard, int seed)
    {
        const int ch = standard ? 0 : 1 + seed % 15;
        const int other = standard ? 0 : 1 + (seed + 1) % 15;
        const int blocksPerHalfSecond = std::max(1, int(processor.getSampleRate() / 2 / block));
        add({juce::uint8(0x90 | ch), juce::uint8(24 + seed % 3), 100}, 0); // key switch
        add({juce::uint8(0x90 | ch), juce::uint8(60 + seed % 12), 100}, 0);
        add({juce::uint8(0xd0 | ch), 90}, block / 2);
        add({juce::uint8(0xb0 | ch), 1, 100}, block / 2);
        add({juce::uint8(0xb0 | ch), 2, 80}, block / 2);
        add({juce::uint8(0xb0 | ch), 11, 90}, block / 2);
        add({juce::uint8(0xb0 | ch), 74, 30}, block / 2);
        play(blocksPerHalfSecond);
        add({juce::uint8(0xe0 | ch), 0, 0x70}, 0);
        add({juce::uint8(0x90 | other), juce::uint8(67 + seed % 5), 90}, block / 3); // chord
        add({juce::uint8(0xa0 | other), juce::uint8(67 + seed % 5), 70}, block / 2);
        add({juce::uint8(0xb0 | ch), 64, 127}, block - 1);
        add({0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7}, block - 1);
        processor.pushKeyboardNote(72, 0.8f);
        play(blocksPerHalfSecond);
        add({juce::uint8(0x80 | ch), juce::uint8(60 + seed % 12), 0}, 0);
        add({juce::uint8(0x80 | other), juce::uint8(67 + seed % 5), 0}, 0);
        add({juce::uint8(0xb0 | ch), 64, 0}, 1);
        add({juce::uint8(0xb0 | ch), 120, 0}, 2);
        add({juce::uint8(0xb0 | ch), 123, 0}, 3);
        processor.pushKeyboardNote(72, 0.0f);
        play(blocksPerHalfSecond / 2);
    }
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    OstriaViolinProcessor processor(
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-rtsan-no-user-presets"));
    const auto presets = processor.presetLibrary.allPresets();
    const auto parameters = processor.getParameters();

    long long total = 0;
    int configurations = 0;
    for (const auto [rate, block] :
         {std::pair{44100.0, 512}, std::pair{96000.0, 64}, std::pair{48000.0, 1}, std::pair{192000.0, 2048}})
    {
        processor.setPlayConfigDetails(0, 2, rate, block);
        processor.prepareToPlay(rate, block);
        Player player{processor, juce::AudioBuffer<float>(2, block), {}, block};
        player.midi.ensureSize(4096);
        const bool quick = block == 1; // one sample per block: a few presets are enough

        for (size_t p = 0; p < presets.size(); p += quick ? 9 : 1)
        {
            processor.applyPreset(*presets[p]);
            const bool standard = p % 2 == 0;
            parameters[18]->setValueNotifyingHost(standard ? 1.0f : 0.0f); // midi_mode
            player.phrase(standard, int(p));
        }
        // Every parameter to both ends and the middle while a note sounds.
        processor.applyPreset(*presets.front());
        parameters[18]->setValueNotifyingHost(1.0f);
        player.add({0x90, 64, 110}, 0);
        for (int i = 0; i < parameters.size(); i += quick ? 5 : 1)
            for (float v : {0.0f, 1.0f, 0.5f})
            {
                parameters[i]->setValueNotifyingHost(v);
                player.play(2);
            }
        player.add({0x80, 64, 0}, 0);
        player.play(4);
        total += player.blocks;
        ++configurations;
        if (!player.finite || !(player.peak < 1.0f))
        {
            std::printf("realtime check: output not finite or at full scale at %g Hz\n", rate);
            return 1;
        }
    }
    std::printf("realtime check: %lld blocks in %d configurations, %zu presets, %d parameters; no report\n",
                total, configurations, presets.size(), parameters.size());
    return 0;
}
