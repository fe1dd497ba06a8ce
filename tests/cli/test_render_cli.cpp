/*
 * Tests the renderer program end to end by running it as a child process, each case in a fresh
 * scratch folder. Each check looks at the exit code (0 for success, 1 for unreadable or unwritable
 * files and data, 2 for command-line mistakes), at the one summary line on standard output or the
 * one message on standard error, and at what the folder holds afterwards. A small RIFF reader
 * parses the WAV output. Presets, saved states and tunings are compared with an
 * OstriaViolinProcessor created inside the test, and the in-process MIDI parser decides which
 * mutated files should succeed. Later tests cover FIFOs, devices, symbolic links, standard output,
 * signals, and outputs that name the same file as another output or an input.
 */
#include "CliTestSupport.h"
#include "MidiBufferAppend.h"
#include "MidiFileReader.h"
#include "OstriaViolinProcessor.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace ostria
{
namespace
{
using namespace test;

std::vector<std::string> lines(const std::string& text)
{
    // Splits on '\n'. A final line without a line end is kept, but a trailing line end adds no
    // empty row, so "a\nb\n" and "a\nb" both give two rows and an empty text gives none.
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
    // Starts with one field, so a line without the separator is a single field and two separators
    // in a row give an empty field between them: "a\t\tb" gives three fields.
    std::vector<std::string> fields(1);
    for (char c : line)
        if (c == sep)
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

// The parts of a WAV file the tests check: the fmt chunk's fields and the data chunk as 32-bit
// floats.
struct Wav
{
    bool valid = false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<float> samples; // interleaved
};

uint32_t le32(const uint8_t* p)
{
    // Little-endian reads, as RIFF stores its numbers.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// A RIFF/WAVE reader that walks the chunks; anything inconsistent leaves `valid` false.
Wav readWav(const uint8_t* d, size_t size)
{
    Wav w;
    // Less than 12 bytes cannot hold the RIFF header. The RIFF size must equal the file size minus
    // 8 exactly, so trailing bytes or a short write both fail the check.
    if (size < 12) return w;
    if (std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0 || le32(d + 4) != size - 8)
        return w;
    bool haveFormat = false;
    for (size_t pos = 12; pos + 8 <= size;)
    {
        const uint32_t length = le32(d + pos + 4);
        // The remaining-bytes check comes before any access to the body, so a chunk that claims
        // more than the buffer holds stops the walk without reading past the end.
        if (length > size - pos - 8) return w;
        const uint8_t* body = d + pos + 8;
        if (std::memcmp(d + pos, "fmt ", 4) == 0 && length >= 16)
        {
            // Format tag at 0, channels at 2, rate at 4, bits at 14. Byte rate at 8 and block
            // align at 12 must agree with them: 48000 Hz stereo 32-bit needs 384000 and 8.
            w.format = le16(body);
            w.channels = le16(body + 2);
            w.rate = le32(body + 4);
            w.bits = le16(body + 14);
            haveFormat = le32(body + 8) == w.rate * w.channels * w.bits / 8u &&
                         le16(body + 12) == w.channels * w.bits / 8u;
        }
        else if (std::memcmp(d + pos, "data", 4) == 0 && haveFormat && w.bits == 32)
        {
            // Only a data chunk that comes after a consistent 32-bit fmt chunk is read. The file
            // counts as valid only when the chunk holds whole stereo float frames (8 bytes each).
            // The format tag is not checked here; the tests check it.
            w.samples.resize(length / 4);
            std::memcpy(w.samples.data(), body, w.samples.size() * 4);
            w.valid = length % 8 == 0;
        }
        // RIFF pads odd-length chunks with one byte that the length does not count.
        pos += 8 + length + (length & 1);
    }
    return w;
}

Wav readWav(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block)) return {};
    return readWav(static_cast<const uint8_t*>(block.getData()), block.getSize());
}

TEST(Renderer, ListsEveryParameterWithItsDefault)
{
    ScratchFolder dir;
    const RunResult r = runRenderer({"--list-params"}, dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = lines(r.out);
    // 31 rows, each with four tab-separated fields: id, name, default value and the default as
    // displayed. The ids must come in kParamIds order, and the expected rows below are a subset
    // that can appear anywhere.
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
    // rfind at position 0 is a prefix test.
    if (text.rfind(prefix, 0) != 0) return false;
    char peak[32] = {}, rms[32] = {};
    double speed = -1.0;
    int used = 0;
    // The whitespace directive takes the line end. %n records how far the scan got and does not
    // count toward the 3, so the length check rejects anything after the line.
    if (std::sscanf(text.c_str() + prefix.size(), "%31s dBFS, RMS %31s dBFS, %lfx real time\n%n", peak, rms,
                    &speed, &used) != 3 ||
        prefix.size() + size_t(used) != text.size())
        return false;
    // A level is "-inf" or a whole number string no greater than 0 dBFS; strtod leaving characters
    // unread rejects the level.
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
    // Frames are rate times (note length plus tail): 48000 × 0.75 = 36000 and 96000 × 0.15 =
    // 14400. The bare "76" with no tail gives 88200 frames at 44100 Hz, 2.00 s, and block sizes of
    // 100 and 1 must give the same frame counts.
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
        // Only the finished file remains, so no temporary file was left beside it.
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
        // Every sample is finite and below full scale, so the render did not clip.
        EXPECT_LT(peak, 1.0f);

        EXPECT_TRUE(isSummaryLine(r.out, std::string("note.wav: ") + c.seconds + " s, " +
                                             std::to_string(c.rate) + " Hz, peak "))
            << r.out;
        // runRenderer sends stderr to a file, which is not a terminal.
        EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";
    }
}

TEST(Renderer, PlaysMidiFilesWithTheirTempoMap)
{
    // Division 480: 0.5 s at 120 bpm, then 1 s per quarter from the tempo change on; two tracks.
    const auto tempoTrack = midiTrack({0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,         // 500000 us
                                       0x83, 0x60, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40}); // 1000000 us at 480
    // Delta 0x87 0x40 is the variable-length 7 × 128 + 64 = 960 ticks. In the tempo track, 0x83
    // 0x60 (480 ticks, one quarter at 0.5 s) places the change, so the note lasts 0.5 s + 1 s =
    // 1.5 s.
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
    // Failing cases get an output unless they name one, so the folder check below has an output
    // that a faulty run could leave behind.
    if (std::find(args.begin(), args.end(), "-o") == args.end()) args.insert(args.begin(), {"-o", "out.wav"});
    const RunResult r = runRenderer(args, dir.folder);
    std::string joined;
    // The trace names the case as written, without the added "-o out.wav".
    for (const auto& a : c.args)
        joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Exactly one line on standard error and nothing on standard output.
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), before) << "no output file, finished or partial";
}

TEST(Renderer, RejectsBadCommandLinesAndFilesWithoutLeavingOutput)
{
    // Usage mistakes exit with 2 and name the option or value at fault; files that cannot be read
    // or written exit with 1 and name the file. The "folder" entry, created for each case, makes
    // "-o folder" target a directory.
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
        // Numbers are decimal: the C library alone would read these as 16, 2 and -1.
        {{"--note", "60", "--tail", "0x10"}, 2, "--tail"},
        {{"--note", "60:100:0x1p1"}, 2, "length"},
        {{"--note", "60", "--set", "volume=-0x1"}, 2, "-0x1"},
        // An empty file or preset name is a mistake, never "none".
        {{"--note", "60", "--state", ""}, 2, "--state"},
        {{"--note", "60", "--save-state", ""}, 2, "--save-state"},
        {{"--note", "60", "--preset", ""}, 2, "--preset"},
        {{"--note", "60", "--preset-folder", ""}, 2, "--preset-folder"},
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
    // Byte 7 of the track chunk is the low byte of its big-endian length, so the chunk claims more
    // bytes than the file holds.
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
    // These bytes follow the layout stateBlob writes below: four marker bytes, a little-endian
    // length of 5, then the content.
    const juce::uint8 utf8Trap[] = {'V', 'C', '2', '!', 5, 0, 0, 0, '<', 'T', '>', 0xff, 0xfe, 0};
    // The first is a well-formed framework XML blob under another root, the second is all zeros,
    // and the third is bare XML text without the blob header. Every case must fail with exit 1 and
    // name the state file.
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
    // Built with the scratch folder as its preset folder, and the renderer gets "." run in the
    // same folder, so both see the same, empty set of user presets.
    OstriaViolinProcessor processor(dir.folder);
    std::string expected;
    for (const Preset* p : processor.presetLibrary.allPresets())
        expected += presetId(*p) + "\n";
    const RunResult r = runRenderer({"--list-presets", "--preset-folder", "."}, dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // One preset id per line, in the library's own order.
    EXPECT_EQ(r.out, expected);
}

TEST(Renderer, AppliesStateThenPresetThenSettingsAndSavesTheState)
{
    juce::ScopedJuceInitialiser_GUI init;
    ScratchFolder dir;
    OstriaViolinProcessor probe(dir.folder);
    // Skipped, not failed, when the build carries no factory presets.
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
    // articulation 1 and reverb 0.3 are values the preset brings; volume and tone_test come from
    // the --set options applied after it. The item name "mellow" selects index 1.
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
    // Byte for byte: a state restored and saved again is the same blob.
    EXPECT_EQ(first, second);

    r = runRenderer({"--note", "67:90:0.2", "--state", "first.state", "--preset", "factory/Concert",
                     "--save-state", "third.state", "-o", "c.wav"},
                    dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    juce::MemoryBlock third;
    ASSERT_TRUE(dir.file("third.state").loadFileAsData(third));
    restored.setStateInformation(third.getData(), int(third.getSize()));
    // The preset given after --state sets articulation and volume back to 0 and becomes the
    // current preset.
    EXPECT_EQ(value("articulation"), 0.0f);
    EXPECT_FLOAT_EQ(value("volume"), 0.0f);
    EXPECT_EQ(restored.currentPresetId, "factory/Concert");
}

TEST(Renderer, PlaysInATuningAndNamesTheLineOfAMalformedTuningFile)
{
    const auto tunings = juce::File(QV_SOURCE_DIR).getChildFile("resources/tunings");
    // ASSERT inside the lambda only returns from the lambda, so a failed copy is reported but the
    // calling loop goes on.
    const auto copyTuning = [&tunings](ScratchFolder& dir, const char* name)
    { ASSERT_TRUE(tunings.getChildFile(name).copyFileTo(dir.file(name))); };
    const ErrorCase cases[] = {
        {{"--note", "60", "--kbm", "a.kbm"}, 2, "--kbm maps a scale"},
        {{"--note", "60", "--scl", ""}, 2, "--scl"},
        {{"--note", "60", "--scl", "missing.scl"}, 1, "missing.scl"},
        {{"--note", "60", "--scl", "bad.scl"}, 1, "'bad.scl' is not a usable Scala scale: line 4: "},
        {{"--note", "60", "--scl", "just-major.scl", "--kbm", "bad.kbm"},
         1,
         "'bad.kbm' is not a usable keyboard mapping: line 6: "},
        {{"--note", "60", "--scl", "just-major.scl", "--kbm", "black.kbm"},
         1,
         "'black.kbm' is not a usable keyboard mapping: line 5: the reference note plays no scale degree"},
        {{"--note", "60", "--scl", "binary.scl"}, 1, "'binary.scl' is not a text file"},
    };
    for (const ErrorCase& c : cases)
    {
        ScratchFolder dir;
        copyTuning(dir, "just-major.scl");
        dir.file("bad.scl").replaceWithText("! bad\ndesc\n 2\n 3:2\n 2/1\n");
        dir.file("bad.kbm").replaceWithText("0\n0\n127\n60\n69\n440Hz\n0\n");
        dir.file("black.kbm").replaceWithText("2\n0\n127\n60\n61\n440\n7\n0\nx\n");
        // The NUL byte is what makes this scale file fail as text.
        writeBytes(dir.file("binary.scl"), {'d', '\n', '1', '\n', '2', 0, '\n'});
        expectCleanFailure(c, dir);
    }

    // The tuning plays and goes into the saved state, named after the scale file.
    juce::ScopedJuceInitialiser_GUI init;
    ScratchFolder dir;
    copyTuning(dir, "just-major.scl");
    copyTuning(dir, "just-major-white-keys.kbm");
    const RunResult r =
        runRenderer({"--note", "72:100:0.3", "--tail", "0", "--scl", "just-major.scl", "--kbm",
                     "just-major-white-keys.kbm", "--save-state", "s.state", "-o", "a.wav", "--quiet"},
                    dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    juce::MemoryBlock state;
    ASSERT_TRUE(dir.file("s.state").loadFileAsData(state));
    OstriaViolinProcessor restored(dir.folder);
    // restoreState returns false when the state is refused, so the ASSERT also checks that the
    // saved tuning was accepted.
    ASSERT_TRUE(restored.restoreState(state.getData(), int(state.getSize())));
    // The state carries the text of both files and a name taken from the scale file without its
    // extension.
    const auto saved = restored.tuning.saved();
    EXPECT_TRUE(saved.active);
    EXPECT_EQ(saved.name, "just-major");
    EXPECT_EQ(saved.files.scl, dir.file("just-major.scl").loadFileAsString().toStdString());
    EXPECT_EQ(saved.files.kbm, dir.file("just-major-white-keys.kbm").loadFileAsString().toStdString());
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
    // A fixed seed, so every run of the test makes the same mutations.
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
            // The rough branch overwrites three bytes anywhere, header included, and one time in
            // four cuts the file to a random length.
            for (int e = 0; e < 3; ++e)
                bytes[next() % bytes.size()] = uint8_t(next());
            if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        }
        cli::MidiPerformance p;
        const bool readable = cli::parseMidiFile(bytes.data(), bytes.size(), p).empty();
        // Readable files longer than 30 s are dropped before they count as a run, so the loop
        // always ends with 16 renders of bounded length.
        if (readable && p.lengthSeconds > 30.0) continue;
        ++runs;
        ScratchFolder dir;
        writeBytes(dir.file("in.mid"), bytes);
        const RunResult r = runRenderer({"in.mid", "-o", "out.wav", "--tail", "0"}, dir.folder, 300);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "exit " << r.exitCode << ": " << r.err;
        // The renderer must fail exactly when the in-process parser rejects the file.
        EXPECT_EQ(r.exitCode == 0, readable) << r.err;
        const std::vector<std::string> expected = r.exitCode == 0
                                                      ? std::vector<std::string>{"in.mid", "out.wav"}
                                                      : std::vector<std::string>{"in.mid"};
        EXPECT_EQ(dir.entries(), expected);
        failures += r.exitCode != 0;
    }
    // Fewer failures than runs, and more than none, so both outcomes were exercised.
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
    // Samples are interleaved stereo, so frames are samples / 2, and frames / rate gives the
    // length in seconds.
    const double seconds = double(w.samples.size()) / 2.0 / w.rate;
    EXPECT_GT(seconds, 12.0); // a 10-15 s phrase and the 2 s tail
    EXPECT_LT(seconds, 17.0);
    // With no --quiet the summary line is the whole of standard output.
    EXPECT_EQ(lines(r.out).size(), 1u);
}

// ---- Files the renderer is given: devices, FIFOs, links, standard output, signals ----

std::string pathOf(const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// The level after "peak " in a summary line, or a number far below any sound when it is "-inf" or missing.
double summaryPeak(const std::string& text)
{
    const size_t at = text.find("peak ");
    // "peak " is 5 characters. A silent render reports "-inf", so -1000 stands for it and falls
    // below every threshold the tests use.
    if (at == std::string::npos || text.compare(at + 5, 4, "-inf") == 0) return -1000.0;
    return std::strtod(text.c_str() + at + 5, nullptr);
}

TEST(RendererFiles, WritesDevicesAndFifosInPlaceAndFollowsLinks)
{
    // 0.2 s at 48000 Hz with no tail is the 9600 frames checked in the cases below.
    const std::vector<std::string> note = {"--note", "69:100:0.2", "--tail", "0", "--quiet"};
    const auto withOutput = [&note](const std::string& output)
    {
        auto args = note;
        args.insert(args.end(), {"-o", output});
        return args;
    };

    // A FIFO stays a FIFO and its reader receives the whole WAV file.
    {
        ScratchFolder dir;
        const std::string fifo = pathOf(dir.file("pipe.wav"));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        std::vector<uint8_t> received;
        std::atomic<bool> finished{false};
        // Non-blocking, so that the reader never waits for a renderer that does not open the FIFO.
        std::thread reader(
            [&]
            {
                // With O_NONBLOCK the open succeeds even before a writer exists. A read then
                // returns 0 while no writer is attached and -1 while one is attached with nothing
                // sent; both cases wait until the renderer has exited.
                const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd < 0) return;
                uint8_t chunk[1 << 16];
                for (;;)
                {
                    const ssize_t n = ::read(fd, chunk, sizeof chunk);
                    if (n > 0)
                        received.insert(received.end(), chunk, chunk + n);
                    else if (n == 0 && finished)
                        break;
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ::close(fd);
            });
        const RunResult r = runRenderer(withOutput("pipe.wav"), dir.folder, 60);
        // `received` is only read after join, so the reader thread owns it until then.
        finished = true;
        reader.join();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        struct stat st = {};
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe.wav"});
        const Wav w = readWav(received.data(), received.size());
        EXPECT_TRUE(w.valid);
        EXPECT_EQ(w.samples.size(), 2u * 9600u);
    }

    // Device nodes are written, never replaced; a full device is a clear error. As root the nodes are
    // private copies of /dev/null and /dev/full (the real ones must not be risked); otherwise the
    // real ones, which a user cannot replace anyway.
    {
        ScratchFolder dir;
        std::string nullDevice = "/dev/null", fullDevice = "/dev/full";
        if (::geteuid() == 0)
        {
            nullDevice = pathOf(dir.file("null.wav"));
            fullDevice = pathOf(dir.file("full.wav"));
            // As root the test makes private character nodes under the device numbers of /dev/null
            // and /dev/full, so nothing outside the scratch folder is written.
            ASSERT_EQ(::mknod(nullDevice.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
            ASSERT_EQ(::mknod(fullDevice.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        }
        const auto before = dir.entries();
        const struct
        {
            std::string device;
            int exitCode;
            const char* mention;
        } cases[] = {{nullDevice, 0, ""}, {fullDevice, 1, "No space left on device"}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.device);
            const RunResult r = runRenderer(withOutput(c.device), dir.folder, 60);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            if (c.exitCode != 0)
            {
                EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
                EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
            }
            struct stat st = {};
            ASSERT_EQ(::stat(c.device.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
            // As root the listing holds the two nodes; either way it must stay as it was, with no
            // temporary file left.
            EXPECT_EQ(dir.entries(), before);
        }
    }

    // A symbolic link keeps pointing at the file, which receives the new contents.
    {
        ScratchFolder dir;
        dir.file("take1.wav").replaceWithText("old take");
        // The 0600 mode is checked after the run, so the renderer must keep the target's
        // permissions.
        ASSERT_EQ(::chmod(pathOf(dir.file("take1.wav")).c_str(), 0600), 0);
        ASSERT_EQ(::symlink("take1.wav", pathOf(dir.file("latest.wav")).c_str()), 0);
        const RunResult r = runRenderer(withOutput("latest.wav"), dir.folder, 60);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(dir.file("latest.wav").isSymbolicLink());
        EXPECT_TRUE(readWav(dir.file("take1.wav")).valid);
        struct stat st = {};
        ASSERT_EQ(::stat(pathOf(dir.file("take1.wav")).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file's permissions changed";
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"latest.wav", "take1.wav"}));
    }

    // A link to a file not made yet: the file is made where the link points, and the link stays.
    {
        ScratchFolder dir, takes;
        const std::string absoluteTarget = pathOf(takes.file("take3.wav"));
        const struct
        {
            const char* link;
            std::string target; // as the link holds it
            std::string made;   // the file that must appear
        } cases[] = {
            {"next.wav", "takes/take2.wav", pathOf(dir.file("takes/take2.wav"))},
            {"far.wav", absoluteTarget, absoluteTarget},
            // A chain: the last link names the file.
            {"chain.wav", "next.wav", pathOf(dir.file("takes/take2.wav"))},
        };
        dir.file("takes").createDirectory();
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.link);
            // Each case starts with its target absent, so a valid WAV there proves this run made
            // it.
            juce::File(c.made).deleteFile();
            const std::string link = pathOf(dir.file(c.link));
            if (!juce::File(link).isSymbolicLink())
            {
                // chain.wav points at next.wav, the link made in the first case, and the renderer
                // must follow both links to takes/take2.wav.
                ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
            }
            const RunResult r = runRenderer(withOutput(c.link), dir.folder, 60);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            char held[4096] = {};
            // readlink fails on anything that is not a link, so a link replaced by a regular file
            // is caught here.
            ASSERT_GT(::readlink(link.c_str(), held, sizeof held - 1), 0) << "the link was replaced";
            EXPECT_EQ(std::string(held), c.target);
            EXPECT_TRUE(readWav(juce::File(c.made)).valid);
        }
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"chain.wav", "far.wav", "next.wav", "takes"}));
        EXPECT_EQ(ScratchFolder::entriesOf(dir.file("takes")), std::vector<std::string>{"take2.wav"});
        EXPECT_EQ(takes.entries(), std::vector<std::string>{"take3.wav"});

        // A link into a folder that does not exist is an unwritable output; the link stays as it was.
        ASSERT_EQ(::symlink("missing/take.wav", pathOf(dir.file("lost.wav")).c_str()), 0);
        const RunResult r = runRenderer(withOutput("lost.wav"), dir.folder, 60);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
        EXPECT_TRUE(dir.file("lost.wav").isSymbolicLink());
        // The renderer creates no folders on the way to an output.
        EXPECT_FALSE(dir.file("missing").exists());
    }
}

TEST(RendererFiles, WritesToStandardOutput)
{
    ScratchFolder dir, elsewhere;
    const std::vector<std::string> args = {"--note", "69:100:0.2", "--tail", "0", "-o", "-"};

    const std::string captured = pathOf(elsewhere.file("captured.wav"));
    // "-o -" sends the WAV to standard output, here captured in a file of another scratch folder.
    RunResult r = runRenderer(args, dir.folder, 60, captured);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav w = readWav(elsewhere.file("captured.wav"));
    EXPECT_TRUE(w.valid);
    EXPECT_EQ(w.samples.size(), 2u * 9600u);
    // With standard output carrying the audio, the summary goes to standard error and calls the
    // output "standard output".
    EXPECT_TRUE(isSummaryLine(r.err, "standard output: 0.20 s, 48000 Hz, peak ")) << r.err;
    // No file named "-" appears in the working folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "no file named '-'";

    // Standard output on /dev/full makes the write fail, which must give exit 1 with the system's
    // reason.
    r = runRenderer(args, dir.folder, 60, "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// Standard output appended to a file (">>"): a run that fails or is ended takes back only its own
// bytes, and a finished one adds the WAV after what the file held.
TEST(RendererFiles, CutsAnAppendedStandardOutputBackToWhereTheRunBegan)
{
    const std::string earlier = "an earlier line of the log\n";
    const std::vector<std::string> note = {"--note", "69:100:0.2", "--tail", "0", "--quiet", "-o", "-"};
    {
        ScratchFolder dir, logs;
        const juce::File log = logs.file("app.log");
        log.replaceWithData(earlier.data(), earlier.size());
        // Fails after the output is open: the state's folder does not exist.
        auto args = note;
        // The state's folder does not exist, so the run fails after standard output is open and
        // may already hold bytes.
        args.insert(args.end(), {"--save-state", "missing/s.state"});
        RunResult r = runRenderer(args, dir.folder, 60, pathOf(log), true);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // The log holds the earlier line and nothing from the failed run.
        EXPECT_EQ(log.loadFileAsString().toStdString(), earlier);

        r = runRenderer(note, dir.folder, 60, pathOf(log), true);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        juce::MemoryBlock bytes;
        ASSERT_TRUE(log.loadFileAsData(bytes));
        ASSERT_GT(bytes.getSize(), earlier.size());
        EXPECT_EQ(std::string(static_cast<const char*>(bytes.getData()), earlier.size()), earlier);
        // The WAV starts right where the earlier contents ended.
        const Wav w = readWav(static_cast<const uint8_t*>(bytes.getData()) + earlier.size(),
                              bytes.getSize() - earlier.size());
        EXPECT_TRUE(w.valid);
        EXPECT_EQ(w.samples.size(), 2u * 9600u);
    }

    // Ended by a signal in the middle of the render.
    ScratchFolder dir, logs;
    const juce::File log = logs.file("app.log");
    log.replaceWithData(earlier.data(), earlier.size());
    const int pid = startRenderer({"--note", "69:100:600", "--tail", "0", "-o", "-", "--quiet"}, dir.folder,
                                  pathOf(log), pathOf(logs.file("err.txt")), true);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Once more than 200000 bytes have arrived, rendering is under way.
    while (log.getSize() <= 200000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool rendering = log.getSize() > 200000;
    ::kill(pid, rendering ? SIGTERM : SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(rendering) << "nothing arrived on standard output";
    // The renderer must still die of SIGTERM itself, not exit normally after cleaning up.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(log.loadFileAsString().toStdString(), earlier);
}

TEST(RendererFiles, ReportsReadErrorsWithTheSystemsReason)
{
    std::vector<ErrorCase> cases = {
        {{"/proc/self/mem"}, 1, "Input/output error"},
        {{"--note", "60", "--state", "/proc/self/mem"}, 1, "Input/output error"},
        {{"loop.mid"}, 1, "Too many levels of symbolic links"},
        {{"--note", "60", "--state", "loop.mid"}, 1, "Too many levels of symbolic links"},
        {{"fifo.mid"}, 1, "not a regular file"},
        {{"--note", "60", "--state", "fifo.mid"}, 1, "not a regular file"},
        {{"folder"}, 1, "directory"},
    };
    // Root reads files whatever their permissions.
    if (::geteuid() != 0) cases.push_back({{"locked.mid"}, 1, "Permission denied"});
    for (const ErrorCase& c : cases)
    {
        ScratchFolder dir;
        dir.file("folder").createDirectory();
        // The folder is rebuilt for each case: a link that points at itself gives ELOOP, a FIFO
        // must be refused rather than read, and a file with mode 0 is unreadable.
        ASSERT_EQ(::symlink("loop.mid", pathOf(dir.file("loop.mid")).c_str()), 0);
        ASSERT_EQ(::mkfifo(pathOf(dir.file("fifo.mid")).c_str(), 0644), 0);
        writeBytes(dir.file("locked.mid"), concat({midiHeader(0, 1, 480), midiTrack({})}));
        ASSERT_EQ(::chmod(pathOf(dir.file("locked.mid")).c_str(), 0), 0);
        expectCleanFailure(c, dir);
    }
}

TEST(RendererFiles, RefusesTwoOutputsThatAreTheSameFile)
{
    // Same-file detection must see through "./", "sub/../" and symbolic links, and must work for a
    // file that does not exist yet (new.wav).
    const std::vector<std::vector<std::string>> cases = {
        {"-o", "x.wav", "--save-state", "x.wav"},        {"-o", "x.wav", "--save-state", "./x.wav"},
        {"-o", "sub/../x.wav", "--save-state", "x.wav"}, {"-o", "link.wav", "--save-state", "x.wav"},
        {"-o", "new.wav", "--save-state", "./new.wav"},
    };
    for (const auto& outputs : cases)
    {
        ScratchFolder dir;
        dir.file("sub").createDirectory();
        dir.file("x.wav").replaceWithText("a good file");
        ASSERT_EQ(::symlink("x.wav", pathOf(dir.file("link.wav")).c_str()), 0);
        auto args = outputs;
        args.insert(args.begin(), {"--note", "69:100:0.1", "--tail", "0"});
        // Exit 2 and "same file"; x.wav keeps its text, so neither output was written.
        expectCleanFailure({args, 2, "same file"}, dir);
        EXPECT_EQ(dir.file("x.wav").loadFileAsString(), "a good file");
    }
}

// Writing the sound or the state over the performance or the state it plays is a slip of the
// command line, whichever name leads to the file.
TEST(RendererFiles, RefusesAnOutputThatIsAnInput)
{
    // hard.mid is a hard link to in.mid made below, so only a comparison of the files themselves,
    // not of their paths, catches that case. A --scl file counts as an input too.
    const std::vector<std::vector<std::string>> cases = {
        {"in.mid", "-o", "in.mid"},
        {"in.mid", "-o", "./link.mid"},
        {"link.mid", "-o", "in.mid"},
        {"in.mid", "-o", "hard.mid"},
        {"in.mid", "-o", "a.wav", "--save-state", "in.mid"},
        {"--note", "60", "--state", "s.state", "-o", "s.state"},
        {"--note", "60", "--state", "s.state", "-o", "sub/../s.state"},
        {"--note", "60", "--scl", "s.state", "-o", "s.state"},
        {"--note", "60", "--scl", "in.mid", "--save-state", "in.mid"},
    };
    for (auto args : cases)
    {
        ScratchFolder dir;
        dir.file("sub").createDirectory();
        const auto midi =
            concat({midiHeader(0, 1, 480), midiTrack({0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0})});
        writeBytes(dir.file("in.mid"), midi);
        ASSERT_EQ(::symlink("in.mid", pathOf(dir.file("link.mid")).c_str()), 0);
        ASSERT_EQ(::link(pathOf(dir.file("in.mid")).c_str(), pathOf(dir.file("hard.mid")).c_str()), 0);
        dir.file("s.state").replaceWithText("a state");
        // Appended after the case's own arguments, so each command line stays as written above.
        args.insert(args.end(), {"--tail", "0"});
        expectCleanFailure({args, 2, "same file"}, dir);
        juce::MemoryBlock after;
        ASSERT_TRUE(dir.file("in.mid").loadFileAsData(after));
        EXPECT_TRUE(after.matches(midi.data(), midi.size())) << "the MIDI file was changed";
        EXPECT_EQ(dir.file("s.state").loadFileAsString(), "a state");
    }

    // Saving the state over the one the run started from is an update, not a slip.
    ScratchFolder dir;
    // The first run writes s.state; the second reads it with --state and saves over it, which must
    // succeed.
    RunResult r = runRenderer(
        {"--note", "69:100:0.1", "--tail", "0", "-o", "a.wav", "--save-state", "s.state"}, dir.folder, 60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = runRenderer({"--note", "69:100:0.1", "--tail", "0", "-o", "a.wav", "--state", "s.state", "--set",
                     "reverb=0.5", "--save-state", "s.state"},
                    dir.folder, 60);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A long render killed by a signal: its temporary files go, and the signal still ends the program.
TEST(RendererFiles, RemovesTemporaryFilesWhenKilled)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(signalNumber);
        ScratchFolder dir, logs;
        // A 600 s note, so the render is still running when the signal arrives.
        const int pid = startRenderer({"--note", "69:100:600", "--tail", "0", "-o", "long.wav",
                                       "--save-state", "long.state", "--quiet"},
                                      dir.folder, pathOf(logs.file("out.txt")), pathOf(logs.file("err.txt")));
        ASSERT_GT(pid, 0);
        // Rendering has begun once the sound's temporary file grows: both outputs are open by then.
        bool rendering = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!rendering && std::chrono::steady_clock::now() < deadline)
        {
            for (const auto& name : dir.entries())
                if (name.rfind(".long.wav", 0) == 0 && dir.file(name.c_str()).getSize() > 200000)
                    rendering = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, rendering ? signalNumber : SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(rendering) << "no temporary file appeared";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
        // Neither the temporary files nor the finished outputs may remain.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }

    // Standard output that is a file is cut back to where the run began.
    ScratchFolder dir, logs;
    const juce::File out = logs.file("out.wav");
    // Here standard output is truncated, not appended, so the run began at offset 0 and must leave
    // the file empty.
    const int pid = startRenderer({"--note", "69:100:600", "--tail", "0", "-o", "-", "--quiet"}, dir.folder,
                                  pathOf(out), pathOf(logs.file("err.txt")));
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.getSize() <= 200000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool rendering = out.getSize() > 200000;
    ::kill(pid, rendering ? SIGTERM : SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(rendering) << "nothing arrived on standard output";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(out.getSize(), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// A state blob around the given XML text, as the instrument writes it.
juce::MemoryBlock stateBlob(const std::string& text)
{
    juce::MemoryBlock blob;
    const auto size = uint32_t(text.size());
    // Four marker bytes, then the text length as 32-bit little-endian; the text follows and a
    // terminating zero byte ends the blob.
    const uint8_t header[8] = {
        'V', 'C', '2', '!', uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    blob.append(header, 8);
    blob.append(text.data(), text.size());
    blob.append("", 1);
    return blob;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // revisited: replacing "a" with "aa" in "a" gives "aa".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The renderer takes a state file exactly when the instrument takes the blob: fixed cases, then
// mutated copies of a saved state.
TEST(RendererFiles, TakesExactlyTheStatesTheInstrumentTakes)
{
    juce::ScopedJuceInitialiser_GUI init;
    ScratchFolder presets;
    juce::MemoryBlock saved;
    OstriaViolinProcessor(presets.folder).getStateInformation(saved);
    // Strips the 8-byte header and the final zero byte, the layout stateBlob rebuilds.
    const std::string text(static_cast<const char*>(saved.getData()) + 8, saved.getSize() - 9);
    const size_t preset = text.find("preset=\"");
    ASSERT_NE(preset, std::string::npos);
    std::string unquoted = text;
    // "preset=\"" is 8 characters, so offset 7 is the opening quote of the preset attribute's
    // value.
    unquoted.erase(preset + 7, 1);

    struct Case
    {
        std::string name, text;
        int taken; // 1 or 0; -1: whatever the instrument decides
    };
    std::vector<Case> cases = {
        {"as saved", text, 1},
        {"lower-case root", replaceAll(text, "QuillmereViolin", "quillmereviolin"), 0},
        {"unquoted attribute", unquoted, -1},
    };
    uint32_t seed = 0x9e3779b9u;
    const auto next = [&seed]
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // sizeof minus 1 below leaves out the string's terminating NUL.
    const char replacements[] = "<>\"'=/&; aZ0\x80";
    for (int i = 0; i < 12; ++i)
    {
        std::string mutated = text;
        for (int k = 0; k < 2; ++k)
            mutated[next() % mutated.size()] = replacements[next() % (sizeof(replacements) - 1)];
        cases.push_back({"mutation " + std::to_string(i), mutated, -1});
    }

    int refused = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const auto blob = stateBlob(c.text);
        dir.file("x.state").replaceWithData(blob.getData(), blob.getSize());
        // The instrument's verdict on the same blob decides which path the renderer must take.
        const bool taken =
            OstriaViolinProcessor(presets.folder).restoreState(blob.getData(), int(blob.getSize()));
        if (c.taken >= 0)
        {
            EXPECT_EQ(taken, c.taken == 1);
        }
        refused += !taken;
        if (taken)
        {
            const RunResult r =
                runRenderer({"--note", "69:100:0.05", "--tail", "0", "--state", "x.state"}, dir.folder);
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        else
        {
            expectCleanFailure(
                {{"--note", "60", "--state", "x.state"}, 1, "is not a saved state of this instrument"}, dir);
        }
    }
    // At least the lower-case root and one more case are refused, and "as saved" is taken, so both
    // paths ran.
    EXPECT_GT(refused, 1);
    EXPECT_LT(refused, int(cases.size()));
}

std::vector<uint8_t> noteFile(std::vector<uint8_t> events)
{
    // Format 0, one track, 480 ticks per quarter.
    return concat({midiHeader(0, 1, 480), midiTrack(events)});
}

TEST(RendererFiles, SaysWhyTheOutputIsSilent)
{
    const auto modWheelBow = std::vector<std::string>{"--set", "bow_control=Mod Wheel"};
    const struct
    {
        std::vector<std::string> args;
        std::vector<uint8_t> midi; // played instead of the note when not empty
        const char* warning;       // nullptr: the render must sound
    } cases[] = {
        {{"--note", "40:100:0.3"}, {}, "note 40 lies outside the violin's range (55 to 104)"},
        {{"--note", "105:100:0.3"}, {}, "note 105 lies outside"},
        {{"--note", "104:100:0.3"}, {}, nullptr},
        // --note raises the controller these bow controls wait for.
        {{"--note", "69:100:0.3", "--preset", "factory/Mod Wheel Bow"}, {}, nullptr},
        {{"--note", "69:100:0.3", "--set", "bow_control=Aftertouch"}, {}, nullptr},
        {{"--note", "69:100:0.3", "--set", "bow_control=Breath (CC2)"}, {}, nullptr},
        // A file plays as it is: without the controller the bow stays still.
        {modWheelBow, noteFile({0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0}),
         "waits for the mod wheel (CC 1)"},
        {modWheelBow, noteFile({0x00, 0xb0, 1, 100, 0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0}), nullptr},
        {{}, noteFile({0x00, 0x90, 40, 100, 0x83, 0x60, 0x80, 40, 0}), "no note of the performance lies in"},
    };
    for (const auto& c : cases)
    {
        ScratchFolder dir;
        auto args = c.args;
        args.insert(args.end(), {"--tail", "0.1", "-o", "out.wav"});
        if (!c.midi.empty())
        {
            writeBytes(dir.file("in.mid"), c.midi);
            args.push_back("in.mid");
        }
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const RunResult r = runRenderer(args, dir.folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (c.warning == nullptr)
        {
            // A sounding render must peak above -40 dBFS, a silent one below -140. The silent runs
            // still exit with 0 and print exactly one warning line.
            EXPECT_GT(summaryPeak(r.out), -40.0) << r.out;
            EXPECT_EQ(r.err, "");
        }
        else
        {
            EXPECT_LT(summaryPeak(r.out), -140.0) << r.out;
            EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
            EXPECT_EQ(r.err.rfind("violin-render: warning: the output is silent", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        }
    }

    // The controller --note sends follows the note's velocity, as the bow would follow a player.
    ScratchFolder dir;
    double peaks[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const RunResult r = runRenderer({"--note", i == 0 ? "69:30:0.4" : "69:127:0.4", "--tail", "0",
                                         "--preset", "factory/Mod Wheel Bow", "-o", "out.wav"},
                                        dir.folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        peaks[i] = summaryPeak(r.out);
    }
    // The peaks come from the summary lines in dBFS, so velocity 127 must sound more than 6 dB
    // louder than velocity 30.
    EXPECT_GT(peaks[1], peaks[0] + 6.0) << peaks[0] << " dB at velocity 30, " << peaks[1] << " dB at 127";
}

// A FIFO in the preset folder is skipped, not waited for: the listing ends.
TEST(RendererFiles, ListsPresetsBesideAFifoInThePresetFolder)
{
    ScratchFolder dir;
    dir.file("Presets").createDirectory();
    dir.file("Presets/real.violinpreset").replaceWithText(R"({"name": "Real", "category": "Tone"})");
    ASSERT_EQ(::mkfifo(pathOf(dir.file("Presets/pipe.violinpreset")).c_str(), 0644), 0);
    const RunResult r = runRenderer({"--list-presets", "--preset-folder", "."}, dir.folder, 30);
    // An exit code of -1 means the run was killed at the 30 s limit, so the listing hung on the
    // FIFO.
    ASSERT_EQ(r.exitCode, 0) << (r.exitCode == -1 ? "still waiting after 30 s" : r.err);
    const auto rows = lines(r.out);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "user/Real"), rows.end()) << r.out;
}

// Without --preset-folder the user's presets come from $XDG_CONFIG_HOME, and from ~/.config as before.
TEST(RendererFiles, ListsUserPresetsFromXdgConfigHomeAndTheEarlierFolder)
{
    ScratchFolder home;
    const char* const inner = "Audio/Presets/Quillmere Audio/Quillmere Violin/Presets";
    const struct
    {
        const char* root;
        const char* name;
    } files[] = {{"xdg", "From Xdg"}, {".config", "From Dot Config"}};
    for (const auto& f : files)
    {
        const auto folder = home.file(f.root).getChildFile(inner);
        ASSERT_TRUE(folder.createDirectory());
        folder.getChildFile("p.violinpreset")
            .replaceWithText(juce::String("{\"name\": \"") + f.name + "\", \"category\": \"Tone\"}");
    }
    const auto saved = [](const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    // Saved before setenv so they can be restored. A variable that was unset is unset again rather
    // than set to empty.
    const auto oldHome = saved("HOME"), oldXdg = saved("XDG_CONFIG_HOME");
    ::setenv("HOME", pathOf(home.folder).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", pathOf(home.file("xdg")).c_str(), 1);
    const RunResult r = runRenderer({"--list-presets"}, home.folder, 60);
    // Restored before any ASSERT, so a failed check cannot leave the test process with the changed
    // environment.
    for (const auto& [name, value] : {std::pair{"HOME", oldHome}, std::pair{"XDG_CONFIG_HOME", oldXdg}})
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = lines(r.out);
    for (const char* id : {"user/From Xdg", "user/From Dot Config"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), id), rows.end()) << id << " missing from\n" << r.out;
}

TEST(RendererFiles, ListsPresetNamesWithControlCharactersOnOneLine)
{
    juce::ScopedJuceInitialiser_GUI init;
    ScratchFolder dir;
    dir.file("Presets").createDirectory();
    dir.file("Presets/odd.violinpreset")
        .replaceWithText(R"({"name": "Two\nLines", "category": "Classic", "params": {"volume": -3}})");

    RunResult r = runRenderer({"--list-presets", "--preset-folder", "."}, dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& line : lines(r.out))
        EXPECT_TRUE(line.rfind("factory/", 0) == 0 || line.rfind("user/", 0) == 0) << line;
    const auto rows = lines(r.out);
    // The JSON "\n" becomes a real newline in the name, and the listing prints it escaped as
    // backslash-n, so each id stays on one line.
    ASSERT_NE(std::find(rows.begin(), rows.end(), "user/Two\\nLines"), rows.end()) << r.out;

    // The listed spelling selects the preset.
    r = runRenderer({"--note", "69:100:0.1", "--tail", "0", "--preset-folder", ".", "--preset",
                     "user/Two\\nLines", "--save-state", "s.state", "-o", "a.wav"},
                    dir.folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    juce::MemoryBlock state;
    ASSERT_TRUE(dir.file("s.state").loadFileAsData(state));
    OstriaViolinProcessor restored(dir.folder);
    ASSERT_TRUE(restored.restoreState(state.getData(), int(state.getSize())));
    // The escaped spelling selected the preset, whose id holds the real newline.
    EXPECT_EQ(restored.currentPresetId, "user/Two\nLines");
    EXPECT_FLOAT_EQ(restored.parameterTree.getRawParameterValue("volume")->load(), -3.0f);
}

// The renderer appends events in the buffer's own layout; this holds it to the framework's.
TEST(RendererFiles, AppendedEventsReadBackAsTheFrameworkAddsThem)
{
    const struct
    {
        std::vector<uint8_t> bytes;
        int position;
    } events[] = {
        {{0x90, 69, 100}, 0}, {{0xd0, 40}, 0}, {{0xb0, 1, 7}, 0}, {{0x80, 69, 0}, 17}, {{0xc0, 5}, 511}};
    juce::MidiBuffer framework, appended;
    for (const auto& e : events)
    {
        framework.addEvent(e.bytes.data(), int(e.bytes.size()), e.position);
        cli::appendMidiEvent(appended, e.bytes.data(), int(e.bytes.size()), e.position);
    }
    EXPECT_EQ(appended.getNumEvents(), int(std::size(events)));
    // The raw bytes of the two buffers must be identical, not just the events read back.
    EXPECT_EQ(appended.data, framework.data);
    size_t i = 0;
    for (const auto meta : appended)
    {
        ASSERT_LT(i, std::size(events));
        EXPECT_EQ(meta.samplePosition, events[i].position);
        EXPECT_EQ(std::vector<uint8_t>(meta.data, meta.data + meta.numBytes), events[i].bytes);
        ++i;
    }
}

// A file of 400,000 note events at one instant. Fed in linear time it renders in about a second; the
// framework's own insertion (quadratic in the events of a block) would take minutes, far past the
// limit below, which only guards against a hang.
TEST(RendererFiles, PlaysManyEventsAtOneInstant)
{
    std::vector<uint8_t> events = {0x00, 0x90, 69, 100};
    events.reserve(1200000);
    // After the first note-on, running status leaves three bytes per event: delta 0, note 69, and
    // a velocity alternating 0 and 100. Velocity 0 acts as a note-off, and every event falls at
    // tick 0.
    for (int i = 1; i < 400000; ++i)
        for (const uint8_t b : {uint8_t(0x00), uint8_t(69), uint8_t(i % 2 == 0 ? 100 : 0)}) // running status
            events.push_back(b);
    ScratchFolder dir;
    writeBytes(dir.file("burst.mid"), noteFile(events));
    const RunResult r = runRenderer({"burst.mid", "--tail", "0.2", "-o", "out.wav"}, dir.folder, 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readWav(dir.file("out.wav")).valid);
}

} // namespace
} // namespace ostria
