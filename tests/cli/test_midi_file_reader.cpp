#include "CliTestSupport.h"
#include "MidiFileReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostria::cli
{
namespace
{
using test::concat;
using test::midiHeader;
using test::midiTrack;

MidiPerformance parse(const std::vector<uint8_t>& bytes)
{
    MidiPerformance p;
    const std::string error = parseMidiFile(bytes.data(), bytes.size(), p);
    EXPECT_EQ(error, "");
    return p;
}

TEST(MidiFileReader, MergesTracksInTimeOrderUnderTheTempoMap)
{
    // Division 96. Track 1: tempo 120 bpm, then 60 bpm from tick 192. Track 2: notes with running status,
    // a system exclusive message and a text event in between. Track 3: a controller at tick 96.
    const auto tempo =
        midiTrack({0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x81, 0x40, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40});
    const auto notes = midiTrack({0x00, 0x92, 60,   100,                   // tick 0, channel 3
                                  0x60, 62,   90,                          // tick 96, running status
                                  0x00, 0xf0, 0x03, 0x7e, 0x01, 0xf7,      // sysex: skipped
                                  0x81, 0x40, 0xff, 0x01, 0x02, 'h',  'i', // tick 288, text
                                  0x00, 0x82, 60,   0});                   // tick 288, note-off
    const auto controller = midiTrack({0x60, 0xb0, 11, 64, 0x00, 0xc0, 40, 0x00, 0xd0, 50});
    const auto unknownChunk = std::vector<uint8_t>{'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2};
    const auto p = parse(concat({midiHeader(1, 3, 96), tempo, unknownChunk, notes, controller}));

    struct Expected
    {
        double seconds;
        std::vector<uint8_t> bytes;
    };
    // Tick 96 is one quarter at 0.5 s; tick 288 = 1 s for the first 192 ticks + 96 ticks at 1 s per quarter.
    const Expected expected[] = {
        {0.0, {0x92, 60, 100}}, {0.5, {0x92, 62, 90}}, {0.5, {0xb0, 11, 64}},
        {0.5, {0xc0, 40}},      {0.5, {0xd0, 50}},     {2.0, {0x82, 60, 0}},
    };
    ASSERT_EQ(p.events.size(), std::size(expected));
    for (size_t i = 0; i < p.events.size(); ++i)
    {
        EXPECT_NEAR(p.events[i].seconds, expected[i].seconds, 1e-12) << i;
        EXPECT_EQ(std::vector<uint8_t>(p.events[i].bytes, p.events[i].bytes + p.events[i].size),
                  expected[i].bytes)
            << i;
    }
    EXPECT_NEAR(p.lengthSeconds, 2.0, 1e-12);
}

TEST(MidiFileReader, TheLastEventOfAnyKindSetsTheLength)
{
    // A note ending at tick 96, then a text event at tick 480 (default tempo, division 96: 2.5 s).
    const auto track = midiTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x83, 0x00, 0xff, 0x01, 0x00});
    EXPECT_NEAR(parse(concat({midiHeader(0, 1, 96), track})).lengthSeconds, 2.5, 1e-12);
}

TEST(MidiFileReader, HugeDeltaTimesStayFinite)
{
    std::vector<uint8_t> events;
    for (int i = 0; i < 50; ++i)
        events.insert(events.end(), {0xff, 0xff, 0xff, 0x7f, 0x90, 60, 1});
    const auto p = parse(concat({midiHeader(0, 1, 1), midiTrack(events)}));
    ASSERT_EQ(p.events.size(), 50u);
    EXPECT_TRUE(std::isfinite(p.lengthSeconds));
    EXPECT_GT(p.lengthSeconds, 1e9);
}

// Mutated files must never crash, hang or read outside the data (the sanitizer build checks the last);
// whatever parses must be a sorted list of channel messages.
TEST(MidiFileReader, SurvivesMutatedFiles)
{
    const juce::File demo = juce::File(QV_SOURCE_DIR).getChildFile("resources/demo/demo.mid");
    juce::MemoryBlock block;
    ASSERT_TRUE(demo.loadFileAsData(block));
    const auto* start = static_cast<const uint8_t*>(block.getData());
    const std::vector<uint8_t> original(start, start + block.getSize());

    uint32_t state = 0x9e3779b9u;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int parsed = 0;
    for (int round = 0; round < 4000; ++round)
    {
        std::vector<uint8_t> bytes = original;
        const int edits = 1 + int(next() % 6);
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const size_t at = next() % bytes.size();
            switch (next() % 5)
            {
            case 0:
                bytes[at] = uint8_t(next());
                break;
            case 1:
                bytes[at] ^= uint8_t(1u << (next() % 8));
                break;
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + long(at), uint8_t(next()));
                break;
            default:
                bytes.erase(bytes.begin() + long(at));
                break;
            }
        }
        MidiPerformance p;
        if (!parseMidiFile(bytes.data(), bytes.size(), p).empty()) continue;
        ++parsed;
        double last = 0.0;
        for (const auto& e : p.events)
        {
            ASSERT_TRUE(std::isfinite(e.seconds));
            ASSERT_GE(e.seconds, last);
            last = e.seconds;
            ASSERT_GE(e.bytes[0], 0x80);
            ASSERT_LT(e.bytes[0], 0xf0);
            ASSERT_TRUE(e.size == 2 || e.size == 3);
        }
        ASSERT_GE(p.lengthSeconds, last);
    }
    EXPECT_GT(parsed, 0); // some mutations keep the file readable, so both paths ran
}

} // namespace
} // namespace ostria::cli
