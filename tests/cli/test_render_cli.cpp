#include "CliTestSupport.h"
#include "MidiFileReader.h"
#include "OstriaViolinProcessor.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ostria
{
namespace
{
using namespace test;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    for (char c : text)
        if (c == '\n')
            out.push_back(std::exchange(line, {}));
        else
            line += c;
    if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> fields(1);
    for (char c : line)
        if (c == sep)
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

struct Wav
{
    bool valid = false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<float> samples; // interleaved
};

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// A RIFF/WAVE reader that walks the chunks; anything inconsistent leaves `valid` false.
Wav readWav(const juce::File& file)
{
    Wav w;
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block) || block.getSize() < 12) return w;
    const auto* d = static_cast<const uint8_t*>(block.getData());
    const size_t size = block.getSize();
    if (std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0 || le32(d + 4) != size - 8)
        return w;
    bool haveFormat = false;
    for (size_t pos = 12; pos + 8 <= size;)
    {
        const uint32_t length = le32(d + pos + 4);
        if (length > size - pos - 8) return w;
        const uint8_t* body = d + pos + 8;
        if (std::memcmp(d + pos, "fmt ", 4) == 0 && length >= 16)
        {
            w.format = le16(body);
            w.channels = le16(body + 2);
            w.rate = le32(body + 4);
            w.bits = le16(body + 14);
            haveFormat = le32(body + 8) == w.rate * w.channels * w.bits / 8u &&
                         le16(body + 12) == w.channels * w.bits / 8u;
        }
        else if (std::memcmp(d + pos, "data", 4) == 0 && haveFormat && w.bits == 32)
        {
            w.samples.resize(length / 4);
            std::memcpy(w.samples.data(), body, w.samples.size() * 4);
            w.valid = length % 8 == 0;
        }
        pos += 8 + length + (length & 1);
    }
    return w;
}

TEST(Renderer, ListsEveryParameterWithItsDefault)
{
    ScratchFolder dir;
    const RunResult r = runRenderer({"--list-params"}, dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = lines(r.out);
    ASSERT_EQ(rows.size(), 31u);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto fields = split(rows[i], '\t');
        ASSERT_EQ(fields.size(), 4u) << rows[i];
        EXPECT_EQ(fields[0], kParamIds[i]);
    }
    const char* expected[] = {"tone\tBow Weight\t0\t0.00",
                              "contact\tContact\t0.5\tNormal",
                              "glide\tGlide\t60\t60 ms",
                              "reverb\tReverb\t0.2\t20 %",
                              "vib_rate\tVibrato Rate\t5.8\t5.80 Hz",
                              "attack\tAttack\t1\t1.00x",
                              "bend_range\tBend Range\t2\t2 st",
                              "a4\tA4 Tuning\t440\t440.0 Hz",
                              "volume\tVolume\t0\t0.0 dB",
                              "midi_mode\tMIDI Mode\t0\tMPE",
                              "bow_control\tBow Control\t0\tMPE Pressure",
                              "players\tPlayers\t1\t1",
                              "pitch_bend\tPitch Bend\t0\t0 %",
                              "tone_test\tStrings\t0\tBright",
                              "wood_tone\tBody\t0\tSmooth"};
    for (const char* row : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
    EXPECT_EQ(r.err, "");
}

// "<prefix><peak> dBFS, RMS <rms> dBFS, <speed>x real time" and a line end, levels as "-inf" or a number.
bool isSummaryLine(const std::string& text, const std::string& prefix)
{
    if (text.rfind(prefix, 0) != 0) return false;
    char peak[32] = {}, rms[32] = {};
    double speed = -1.0;
    int used = 0;
    if (std::sscanf(text.c_str() + prefix.size(), "%31s dBFS, RMS %31s dBFS, %lfx real time\n%n", peak, rms,
                    &speed, &used) != 3 ||
        prefix.size() + size_t(used) != text.size())
        return false;
    const auto level = [](const char* s)
    {
        char* end = nullptr;
        const double v = std::strtod(s, &end);
        return std::string(s) == "-inf" || (*end == 0 && v <= 0.0);
    };
    return level(peak) && level(rms) && speed > 0.0;
}

TEST(Renderer, RendersANoteToAFloatStereoWavAndSummarises)
{
    struct Case
    {
        std::vector<std::string> args;
        uint32_t rate;
        size_t frames;
        const char* seconds;
    };
    const Case cases[] = {
        {{"--note", "69:100:0.5", "--tail", "0.25"}, 48000, 36000, "0.75"},
        {{"--note", "76", "--tail", "0", "--rate", "44100", "--block", "100"}, 44100, 88200, "2.00"},
        {{"--note", "55:30:0.1", "--tail", "0.05", "--rate", "96000", "--block", "1"}, 96000, 14400, "0.15"},
    };
    for (const Case& c : cases)
    {
        ScratchFolder dir;
        auto args = c.args;
        args.insert(args.end(), {"-o", "note.wav", "--quiet"});
        const RunResult r = runRenderer(args, dir.folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"note.wav"});
        const Wav w = readWav(dir.file("note.wav"));
        ASSERT_TRUE(w.valid);
        EXPECT_EQ(w.format, 3); // IEEE float
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.bits, 32);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.samples.size(), 2 * c.frames);
        float peak = 0.0f;
        for (float s : w.samples)
        {
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_LT(peak, 1.0f);

        EXPECT_TRUE(isSummaryLine(r.out, std::string("note.wav: ") + c.seconds + " s, " +
                                             std::to_string(c.rate) + " Hz, peak "))
            << r.out;
        EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";
    }
}

TEST(Renderer, PlaysMidiFilesWithTheirTempoMap)
{
    // Division 480: 0.5 s at 120 bpm, then 1 s per quarter from the tempo change on; two tracks.
    const auto tempoTrack = midiTrack({0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,         // 500000 us
                                       0x83, 0x60, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40}); // 1000000 us at 480
    const auto notes = midiTrack({0x00, 0x90, 69, 100, 0x87, 0x40, 0x80, 69, 0});        // off at tick 960
    // Time-code division: 25 frames of 40 ticks, 1000 ticks per second; a note of 1.5 s.
    const auto smpteNotes = midiTrack({0x00, 0x91, 62, 90, 0x8b, 0x5c, 0x81, 62, 0}); // off at tick 1500
    const struct
    {
        std::vector<uint8_t> file;
        size_t frames;
    } cases[] = {
        {concat({midiHeader(1, 2, 480), tempoTrack, notes}), 96000}, // 1.5 s + 0.5 s tail
        {concat({midiHeader(0, 1, 0xe728), smpteNotes}), 96000},     // 1.5 s + 0.5 s tail
        {concat({midiHeader(1, 2, 480), notes, tempoTrack}), 96000}, // tempo map in the second track
    };
    for (const auto& c : cases)
    {
        ScratchFolder dir;
        writeBytes(dir.file("in.mid"), c.file);
        const RunResult r = runRenderer({"in.mid", "-o", "out.wav", "--tail", "0.5"}, dir.folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav w = readWav(dir.file("out.wav"));
        ASSERT_TRUE(w.valid);
        EXPECT_EQ(w.samples.size(), 2 * c.frames);
        EXPECT_NE(r.out.find("out.wav: 2.00 s, 48000 Hz"), std::string::npos) << r.out;
    }
}

struct ErrorCase
{
    std::vector<std::string> args;
    int exitCode;
    const char* mention;
};

void expectCleanFailure(const ErrorCase& c, ScratchFolder& dir)
{
    const auto before = dir.entries();
    auto args = c.args;
    if (std::find(args.begin(), args.end(), "-o") == args.end()) args.insert(args.begin(), {"-o", "out.wav"});
    const RunResult r = runRenderer(args, dir.folder);
    std::string joined;
    for (const auto& a : c.args)
        joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), before) << "no output file, finished or partial";
}

TEST(Renderer, RejectsBadCommandLinesAndFilesWithoutLeavingOutput)
{
    const ErrorCase cases[] = {
        {{"--bogus"}, 2, "--bogus"},
        {{"--note", "60", "--rate", "8000"}, 2, "--rate"},
        {{"--note", "60", "--rate", "48k"}, 2, "--rate"},
        {{"--note", "60", "--rate", "200000"}, 2, "--rate"},
        {{"--note", "60", "--block", "0"}, 2, "--block"},
        {{"--note", "60", "--block", "8193"}, 2, "--block"},
        {{"--note", "60", "--tail", "-1"}, 2, "--tail"},
        {{"--note", "128"}, 2, "note"},
        {{"--note", "60:0"}, 2, "velocity"},
        {{"--note", "60:100:0"}, 2, "length"},
        {{"--note", "60", "--rate"}, 2, "needs a value"},
        {{"--note", "60", "--set", "nope=1"}, 2, "nope"},
        {{"--note", "60", "--set", "volume=13"}, 2, "volume"},
        {{"--note", "60", "--set", "volume=loud"}, 2, "loud"},
        {{"--note", "60", "--set", "volume=nan"}, 2, "nan"},
        {{"--note", "60", "--set", "volume"}, 2, "ID=VALUE"},
        {{"--note", "60", "--set", "tone_test=Purple"}, 2, "Purple"},
        {{"--note", "60", "--set", "tone_test=3"}, 2, "tone_test"},
        {{"--note", "60", "--preset", "factory/No Such Preset"}, 2, "factory/No Such Preset"},
        {{}, 2, "nothing to render"},
        {{"a.mid", "b.mid"}, 2, "b.mid"},
        {{"a.mid", "--note", "60"}, 2, "not both"},
        {{"missing.mid"}, 1, "missing.mid"},
        {{"--note", "60", "--state", "missing.state"}, 1, "missing.state"},
        {{"--note", "60", "-o", "no/such/folder/out.wav"}, 1, "no/such/folder/out.wav"},
        {{"--note", "60", "-o", "folder"}, 1, "folder"},
        {{"--note", "60", "--save-state", "no/such/folder/s.state"}, 1, "s.state"},
    };
    for (const ErrorCase& c : cases)
    {
        ScratchFolder dir;
        dir.file("folder").createDirectory();
        expectCleanFailure(c, dir);
    }
}

TEST(Renderer, RejectsMalformedMidiFiles)
{
    const auto header = midiHeader(1, 1, 480);
    const auto track = midiTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    auto badLength = concat({header, track});
    badLength[header.size() + 7] = 0xff; // the track claims 255 more bytes than the file holds
    auto truncatedEvent = concat({header, midiTrack({0x00, 0x90, 60})});
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* mention;
    } cases[] = {
        {"empty", {}, "MThd"},
        {"garbage", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'}, "MThd"},
        {"truncated header", std::vector<uint8_t>(header.begin(), header.begin() + 10), "header"},
        {"bad chunk length", badLength, "claims"},
        {"missing track", concat({midiHeader(1, 2, 480), track}), "tracks"},
        {"truncated event", truncatedEvent, "truncated"},
        {"data without status", concat({header, midiTrack({0x00, 60, 100})}), "status"},
        {"format 2", concat({midiHeader(2, 1, 480), track}), "format 2"},
        {"zero division", concat({midiHeader(0, 1, 0), track}), "ticks per quarter"},
        {"system message in a track", concat({header, midiTrack({0x00, 0xf2, 1, 2})}), "status byte"},
    };
    for (const auto& c : cases)
    {
        ScratchFolder dir;
        writeBytes(dir.file("in.mid"), c.bytes);
        SCOPED_TRACE(c.name);
        expectCleanFailure({{"in.mid"}, 1, c.mention}, dir);
    }
}

TEST(Renderer, RejectsStatesOfOtherInstruments)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("OtherSynth"), other);
    const juce::uint8 utf8Trap[] = {'V', 'C', '2', '!', 5, 0, 0, 0, '<', 'T', '>', 0xff, 0xfe, 0};
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"other instrument", other},
        {"zeros", juce::MemoryBlock(8, true)},
        {"text", juce::MemoryBlock("<QuillmereViolin/>", 18)},
        {"invalid text", juce::MemoryBlock(utf8Trap, sizeof(utf8Trap))},
    };
    for (const auto& [name, blob] : cases)
    {
        ScratchFolder dir;
        dir.file("x.state").replaceWithData(blob.getData(), blob.getSize());
        SCOPED_TRACE(name);
        expectCleanFailure({{"--note", "60", "--state", "x.state"}, 1, "x.state"}, dir);
    }
}

TEST(Renderer, ListsPresetsInSteppingOrder)
{
    juce::ScopedJuceInitialiser_GUI init;
    ScratchFolder dir;
    OstriaViolinProcessor processor(dir.folder);
    std::string expected;
    for (const Preset* p : processor.presetLibrary.allPresets())
        expected += presetId(*p) + "\n";
    const RunResult r = runRenderer({"--list-presets", "--preset-folder", "."}, dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST(Renderer, AppliesStateThenPresetThenSettingsAndSavesTheState)
{
    juce::ScopedJuceInitialiser_GUI init;
    ScratchFolder dir;
    OstriaViolinProcessor probe(dir.folder);
    if (probe.presetLibrary.findPreset("factory/Pizzicato") == nullptr) GTEST_SKIP() << "no factory presets";

    // Preset first, then the settings on top of it; the choice is given by item name.
    RunResult r = runRenderer({"--note", "67:90:0.2", "--tail", "0.1", "--preset", "factory/Pizzicato",
                               "--set", "volume=-6", "--set", "tone_test=mellow", "--save-state",
                               "first.state", "-o", "a.wav", "--quiet"},
                              dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    juce::MemoryBlock first;
    ASSERT_TRUE(dir.file("first.state").loadFileAsData(first));

    OstriaViolinProcessor restored(dir.folder);
    restored.setStateInformation(first.getData(), int(first.getSize()));
    const auto value = [&restored](const char* id)
    { return restored.parameterTree.getRawParameterValue(id)->load(); };
    EXPECT_EQ(value("articulation"), 1.0f);
    EXPECT_FLOAT_EQ(value("reverb"), 0.3f);
    EXPECT_FLOAT_EQ(value("volume"), -6.0f);
    EXPECT_EQ(value("tone_test"), 1.0f);
    EXPECT_EQ(restored.currentPresetId, "factory/Pizzicato");

    // A state restored and saved again is the same state; a preset given with it overrides it.
    r = runRenderer(
        {"--note", "67:90:0.2", "--state", "first.state", "--save-state", "second.state", "-o", "b.wav"},
        dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    juce::MemoryBlock second;
    ASSERT_TRUE(dir.file("second.state").loadFileAsData(second));
    EXPECT_EQ(first, second);

    r = runRenderer({"--note", "67:90:0.2", "--state", "first.state", "--preset", "factory/Concert",
                     "--save-state", "third.state", "-o", "c.wav"},
                    dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    juce::MemoryBlock third;
    ASSERT_TRUE(dir.file("third.state").loadFileAsData(third));
    restored.setStateInformation(third.getData(), int(third.getSize()));
    EXPECT_EQ(value("articulation"), 0.0f);
    EXPECT_FLOAT_EQ(value("volume"), 0.0f);
    EXPECT_EQ(restored.currentPresetId, "factory/Concert");
}

// Mutated copies of the demo through the whole program: each run ends with success or a clean error,
// never a crash, and leaves either the finished file or nothing. Mutations that turn the phrase into
// hours of music are left out (they are valid, only slow).
TEST(Renderer, SurvivesMutatedMidiFiles)
{
    juce::MemoryBlock block;
    ASSERT_TRUE(juce::File(QV_SOURCE_DIR).getChildFile("resources/demo/demo.mid").loadFileAsData(block));
    const auto* start = static_cast<const uint8_t*>(block.getData());
    const std::vector<uint8_t> original(start, start + block.getSize());
    uint32_t state = 0x2545f491u;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int runs = 0, failures = 0;
    while (runs < 16)
    {
        std::vector<uint8_t> bytes = original;
        if (next() % 2 == 0)
        {
            // A gentle change: one data byte (below 0x80) after the header takes another 7-bit value.
            const size_t at = 22 + next() % (bytes.size() - 22);
            if (bytes[at] < 0x80) bytes[at] = uint8_t(next() & 0x7f);
        }
        else
        {
            for (int e = 0; e < 3; ++e)
                bytes[next() % bytes.size()] = uint8_t(next());
            if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        }
        cli::MidiPerformance p;
        const bool readable = cli::parseMidiFile(bytes.data(), bytes.size(), p).empty();
        if (readable && p.lengthSeconds > 30.0) continue;
        ++runs;
        ScratchFolder dir;
        writeBytes(dir.file("in.mid"), bytes);
        const RunResult r = runRenderer({"in.mid", "-o", "out.wav", "--tail", "0"}, dir.folder, 300);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "exit " << r.exitCode << ": " << r.err;
        EXPECT_EQ(r.exitCode == 0, readable) << r.err;
        const std::vector<std::string> expected = r.exitCode == 0
                                                      ? std::vector<std::string>{"in.mid", "out.wav"}
                                                      : std::vector<std::string>{"in.mid"};
        EXPECT_EQ(dir.entries(), expected);
        failures += r.exitCode != 0;
    }
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, runs);
}

TEST(Renderer, RendersTheDemoPerformance)
{
    ScratchFolder dir;
    const juce::File demo = juce::File(QV_SOURCE_DIR).getChildFile("resources/demo/demo.mid");
    ASSERT_TRUE(demo.existsAsFile());
    const RunResult r =
        runRenderer({demo.getFullPathName().toStdString(), "-o", "demo.wav"}, dir.folder, 600);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav w = readWav(dir.file("demo.wav"));
    ASSERT_TRUE(w.valid);
    const double seconds = double(w.samples.size()) / 2.0 / w.rate;
    EXPECT_GT(seconds, 12.0); // a 10-15 s phrase and the 2 s tail
    EXPECT_LT(seconds, 17.0);
    EXPECT_EQ(lines(r.out).size(), 1u);
}

} // namespace
} // namespace ostria
