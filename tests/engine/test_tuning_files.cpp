/*
 * Tests the parsing of Scala scale text and keyboard-mapping text into a 128-key tuning table, and
 * the mapping of frequencies to tempered notes. readScala and readKeyboardMap each parse one file,
 * and buildTuning combines both into a table. Good inputs must give each listed key's frequency
 * within 0.01 cent through hz(note, a4). Bad inputs must fail with an error beginning "line N: ".
 * tunedPlacementNote is checked separately for the tempered MIDI note it picks for a pitch. Scale
 * and mapping files come from resources/tunings under the source directory.
 */
#include "Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace ostria
{
namespace
{
std::string readResource(const std::string& name)
{
    // Binary mode passes the bytes through unchanged. A file that fails to open leaves the string
    // empty, and the EXPECT below reports it by name.
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/tunings/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

double cents(double hz, double reference)
{
    // Pitch distance in cents, for example 880 Hz against 440 Hz gives 1200.
    return 1200.0 * std::log2(hz / reference);
}

// ---- Good files give the frequencies their definitions give ---------------------------------------------

struct NoteHz
{
    int note;
    double hz; // 0 = the key plays nothing
};

struct GoodCase
{
    const char* what;
    std::string scl, kbm;
    double a4;
    std::vector<NoteHz> notes;
};

const std::string kCents12 =
    "! twelve.scl\n!\n12-tone equal temperament in cents\n 12\n!\n 100.0\n 200.\n 300.0\n"
    " 400.0\n 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 1200.0\n";

TEST(TuningFiles, GoodFilesGiveTheirFrequencies)
{
    // Nine tempered semitones below A4 gives about 261.63 Hz.
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    // Equal to 440 * 2^(-8/12), the tempered C#4 that sa-c-sharp.kbm's case expects at key 60.
    const double sa = 277.182631;
    // With the default mapping, key 127 is 58 semitones above A4, so 440 * 2^(58/12) ≈ 12543.854
    // Hz.
    const GoodCase cases[] = {
        {"cents, the default mapping",
         kCents12,
         "",
         440.0,
         {{69, 440.0}, {60, c4}, {72, 2.0 * c4}, {0, c4 / 32.0}, {127, 12543.854}}},
        {"without a mapping A4 follows a4", kCents12, "", 415.0, {{69, 415.0}, {81, 830.0}, {57, 207.5}}},
        {"ratios on the white keys, black keys unmapped",
         readResource("just-major.scl"),
         readResource("just-major-white-keys.kbm"),
         415.0, // the mapping's own 440 wins
         {{60, 264.0},
          {61, 0.0},
          {62, 297.0},
          {64, 330.0},
          {65, 352.0},
          {66, 0.0},
          {67, 396.0},
          {69, 440.0},
          {71, 495.0},
          {72, 528.0},
          {48, 132.0},
          {59, 247.5}}},
        {"a 22-step scale, A4 on its ninth degree (4/3)",
         readResource("shruti-22.scl"),
         "",
         440.0,
         {{60, 330.0},
          {69, 440.0},
          {64, 330.0 * 9.0 / 8.0},
          {82, 660.0},
          {38, 165.0},
          {59, 330.0 * 243.0 / 256.0}}},
        {"a reference other than A4",
         readResource("shruti-22.scl"),
         readResource("sa-c-sharp.kbm"),
         440.0,
         {{60, sa}, {82, 2.0 * sa}, {67, sa * 5.0 / 4.0}, {59, sa * 243.0 / 256.0}, {73, sa * 3.0 / 2.0}}},
        {"quarter-comma meantone: pure thirds",
         readResource("meantone-quarter-comma.scl"),
         "",
         440.0,
         {{69, 440.0},
          {65, 440.0 * 4.0 / 5.0},
          {73, 440.0 * 5.0 / 4.0},
          {64, 440.0 * std::pow(5.0, 0.25) / 2.0}}}, // a fourth below A; the meantone fifth is 5^(1/4)
        {"24-tone equal temperament",
         readResource("edo-24.scl"),
         "",
         440.0,
         {{69, 440.0},
          {70, 440.0 * std::pow(2.0, 1.0 / 24.0)},
          {93, 880.0},
          {45, 220.0},
          {75, 440.0 * std::pow(2.0, 0.25)}}},
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto table = buildTuning(TuningFiles{c.scl, c.kbm}, error);
        ASSERT_TRUE(table.has_value()) << c.what << ": " << error;
        for (const auto& n : c.notes)
        {
            // A zero frequency marks a key the mapping leaves unplayed, so only its mapped flag is
            // checked.
            if (n.hz == 0.0)
            {
                EXPECT_FALSE(table->mapped[n.note]) << c.what << ", note " << n.note;
                continue;
            }
            // ASSERT stops the case before a frequency is read from a key the table does not map.
            ASSERT_TRUE(table->mapped[n.note]) << c.what << ", note " << n.note;
            EXPECT_NEAR(cents(table->hz(n.note, c.a4), n.hz), 0.0, 0.01) << c.what << ", note " << n.note;
        }
    }
}

TEST(TuningFiles, MappingEdges)
{
    // Keys outside first..last, a pattern shorter than its size, negative keys of the pattern below the
    // middle note, and CR LF line endings.
    const std::string kbm = "! m.kbm\r\n4\r\n50\r\n90\r\n60\r\n60\r\n200.0\r\n2\r\n0\r\n1\r\nx\r\n";
    const std::string scl = "two\n 2\n 3/2\n 2/1\n";
    std::string error;
    const auto table = buildTuning(TuningFiles{scl, kbm}, error);
    ASSERT_TRUE(table.has_value()) << error;
    EXPECT_FALSE(table->mapped[49]);
    EXPECT_FALSE(table->mapped[91]);
    // Worked through: key 60 is entry 0 (1/1, 200 Hz) and key 61 is entry 1 (3/2, 300 Hz). Key 64
    // starts the next repeat, which adds degree 2 (2/1, 400 Hz). Key 57 is entry 1 one repeat down
    // (300/2 = 150 Hz) and key 56 is entry 0 one repeat down (100 Hz).
    EXPECT_NEAR(table->hz(60, 440.0), 200.0, 1e-9);
    EXPECT_NEAR(table->hz(61, 440.0), 300.0, 1e-9);
    EXPECT_FALSE(table->mapped[62]);                // x
    EXPECT_FALSE(table->mapped[63]);                // beyond the pattern's three entries
    EXPECT_NEAR(table->hz(64, 440.0), 400.0, 1e-9); // one repeat up: degree 2, the octave
    EXPECT_NEAR(table->hz(57, 440.0), 150.0, 1e-9); // one repeat down, entry 1: 3/2 an octave lower
    EXPECT_NEAR(table->hz(56, 440.0), 100.0, 1e-9);

    const auto scale = readScala("desc\n1\n1200.0 trailing words are a comment\n", error);
    ASSERT_TRUE(scale.has_value()) << error;
    EXPECT_EQ(scale->description, "desc");
    // An empty description line is still the description.
    const auto blank = readScala("\n 1\n 2/1\n", error);
    ASSERT_TRUE(blank.has_value()) << error;
    // The leading empty line is taken as the description, so " 1" is the count and "2/1" its
    // single pitch.
    EXPECT_EQ(blank->cents.size(), 1u);
}

// ---- Malformed files are refused with the line that is wrong -------------------------------------------

struct BadCase
{
    bool kbm;
    const char* text;
    int line;
    const char* why;
};

TEST(TuningFiles, MalformedFilesAreRefusedNamingTheLine)
{
    const BadCase cases[] = {
        {false, "", 1, "empty file"},
        {false, "! only a comment\n", 2, "no description"},
        {false, "desc\n", 2, "no count"},
        {false, "desc\n twelve\n", 2, "count not a number"},
        {false, "desc\n 0\n", 2, "no pitches"},
        {false, "desc\n -3\n", 2, "negative count"},
        {false, "desc\n 2\n 100.0\n", 4, "fewer pitches than the count"},
        {false, "! c\n!\ndesc\n 2\n!\n 100.0\n! one more comment\n 3/0\n", 8, "zero denominator"},
        {false, "desc\n 2\n 1.2.3\n 2/1\n", 3, "two dots"},
        {false, "desc\n 1\n -3/2\n", 3, "negative ratio"},
        {false, "desc\n 1\n 0/5\n", 3, "zero ratio"},
        {false, "desc\n 1\n abc\n", 3, "a word"},
        {false, "desc\n 1\n 3/\n", 3, "ratio without denominator"},
        {false, "desc\n 1\n 1e5.0\n", 3, "exponent"},
        {false, "desc\n 2\n 100.0\n\n", 4, "blank pitch line"},
        {false, "desc\n 1\n 99999999999999999999/1\n", 3, "too many digits"},
        {false, "desc\n 2\n 100.0\n -1200.0\n", 4, "period below 1/1"},
        {false, "desc\n 1\n 1/1\n", 3, "period at 1/1"},
        {false, "desc\n 1\n 9999999.0\n", 3, "a period of thousands of octaves"},
        {true, "", 1, "empty mapping"},
        {true, "0\n0\n127\n60\n69\n", 6, "no reference frequency"},
        {true, "0\n0\n127\n60\n69\nfoo\n0\n", 6, "frequency not a number"},
        {true, "0\n0\n127\n60\n69\n-440\n0\n", 6, "negative frequency"},
        {true, "0\n0\n127\n60\n69\nnan\n0\n", 6, "frequency not finite"},
        {true, "0\n0\n127\n60\n69\n440\n", 7, "no octave degree"},
        {true, "12\n0\n200\n60\n69\n440\n12\n", 3, "last note beyond 127"},
        {true, "! a\n! b\n0\n100\n50\n60\n69\n440\n0\n", 5, "last note below first"},
        {true, "3\n0\n127\n60\n69\n440\n12\n0\ny\n", 9, "neither degree nor x"},
        {true, "3\n0\n127\n60\n69\n440\n12\n0\nx1\n", 9, "x with more"},
        {true, "2000\n0\n127\n60\n69\n440\n12\n", 1, "map size beyond 1024"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        const bool ok =
            c.kbm ? readKeyboardMap(c.text, error).has_value() : readScala(c.text, error).has_value();
        EXPECT_FALSE(ok) << c.why;
        // rfind with position 0 only matches at the start, so this checks that the error begins
        // with the line prefix.
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u)
            << c.why << ": \"" << error << "\"";
    }
}

TEST(TuningFiles, AReferenceNoteThatPlaysNothingIsRefused)
{
    const std::string kbm = "! r.kbm\n12\n0\n127\n60\n! the reference\n61\n440.0\n12\n0\nx\n";
    std::string error;
    EXPECT_FALSE(buildTuning(TuningFiles{kCents12, kbm}, error).has_value());
    // buildTuning puts the file's name in front of the parser's "line N: " message.
    EXPECT_EQ(error, "keyboard mapping: line 7: the reference note plays no scale degree");

    // An empty mapping string uses the default mapping, so only the scale's error is reported.
    EXPECT_FALSE(buildTuning(TuningFiles{"desc\n", ""}, error).has_value());
    EXPECT_EQ(error, "scale: line 2: the number of pitches is missing");
}

TEST(TuningFiles, OutOfRangePitchesAreUnmappedKeys)
{
    // A 100-cent "scale" whose period is a hundred octaves: keys far from the reference leave every
    // audible (and representable) frequency, and play nothing instead of an infinite pitch.
    std::string error;
    // A single degree of 120000 cents puts key 70 at 440 * 2^100 Hz and key 68 at 440 * 2^-100 Hz,
    // and both are expected unmapped.
    const auto table = buildTuning(TuningFiles{"wide\n 1\n 120000.0\n", ""}, error);
    ASSERT_TRUE(table.has_value()) << error;
    EXPECT_TRUE(table->mapped[69]);
    EXPECT_FALSE(table->mapped[70]);
    EXPECT_FALSE(table->mapped[68]);
    // Every key that stays mapped must yield a finite frequency.
    for (int n = 0; n < TuningTable::kNotes; ++n)
        if (table->mapped[n])
        {
            EXPECT_TRUE(std::isfinite(table->hz(n, 440.0))) << n;
        }
}

TEST(TuningFiles, PlacementNoteIsTheTemperedNoteAtOrJustAboveThePitch)
{
    struct Case
    {
        double cents; // above A4 at 440
        int note;
    } const cases[] = {{0.0, 69},  {-4.0, 69},    {-6.0, 68},   {49.0, 69},
                       {96.0, 70}, {-1200.0, 57}, {-1250.0, 56}};
    for (const auto& c : cases)
        EXPECT_EQ(tunedPlacementNote(440.0 * std::pow(2.0, c.cents / 1200.0), 440.0), c.note) << c.cents;
    // Just above an open D, A or E: below it, for the string below; above an open G: the G string.
    const double pureD = 440.0 * 2.0 / 3.0, pureG = 440.0 * 4.0 / 9.0;
    struct Near
    {
        double hz;
        int note;
    } const nearOpen[] = {{pureD, 62},
                          {pureD * std::pow(2.0, 5.4 / 1200.0), 61},
                          {pureD * std::pow(2.0, 14.0 / 1200.0), 61},
                          {pureD * std::pow(2.0, 16.0 / 1200.0), 62},
                          {440.0 * std::pow(2.0, 3.0 / 1200.0), 68},
                          {pureG * std::pow(2.0, 3.9 / 1200.0), 55}};
    for (const auto& c : nearOpen)
        EXPECT_EQ(tunedPlacementNote(c.hz, 440.0), c.note) << c.hz;
    // Out-of-range frequencies give notes outside 0..127 instead of being clamped.
    EXPECT_LT(tunedPlacementNote(0.0, 440.0), 0);
    EXPECT_GT(tunedPlacementNote(1e300, 440.0), 127);
}
} // namespace
} // namespace ostria
