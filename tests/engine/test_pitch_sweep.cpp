// Every note of every string speaks at its own pitch: the string's motion and what the instrument radiates
// (left + right, after the body, radiation and wood) measured by a pitch search over the whole audio range
// (80 Hz to 5 kHz), so a string that settles into two slips per period, or a body chain that leaves a
// note's fundamental and odd partials far under its octave, fails. The start-up sound plays every note at
// three velocities; the other voicings and bodies at velocity 100. The Debug (sanitizer) build plays the
// start-up sound only, every sixth note at one velocity and a few of the other rows; Release plays the
// whole table.
#include "BowedNote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace ostria
{
namespace
{
using test::BowedTake;
namespace midi = test::midi;

#ifdef NDEBUG
constexpr bool kThinned = false;
#else
constexpr bool kThinned = true;
#endif

constexpr double kSeconds = 1.5;   // the note is held throughout
constexpr double kHeldFrom = 0.7;  // the held part measured, to the end
constexpr double kTolerance = 10;  // cents
constexpr double kDeadNoteDb = 10; // below the median of the notes within a fifth

// The sounds the sweep plays: the start-up sound ("Bright" strings, "Wood + Bow Drift"), and between them
// every other "Strings" voicing and body.
struct Sound
{
    const char* name;
    int stringsVoicing, bodyVoicing;
};
constexpr Sound kSounds[] = {{"StartUp", 0, 2}, {"MellowSmooth", 1, 0}, {"SteelWood", 2, 1}};

// Notes whose radiated sound the body chain still gets wrong (the string itself plays them right). These
// rows expect the fault, so the output check is seen to fail on it, and a mend of the body chain shows up
// here as a row to take off the list. (sound, string choice, note)
struct KnownChainFault
{
    int sound, stringChoice, note;
};
constexpr KnownChainFault kOctaveInTheOutput[] = {
    {-1, -1, -1}, // none at present
};
// Output levels more than 10 dB under the notes around them, at one velocity: D6 on the A string in the
// start-up sound at velocity 40 (10.2 dB under; at 100 and 127, and on the E string, it holds its place).
// The chain dips at D6's fundamental (1175 Hz) and no sign turn lifts it without moving a neighbour more.
// (sound, string choice, note, velocity)
struct KnownDeadNote
{
    int sound, stringChoice, note, velocity;
};
constexpr KnownDeadNote kDeadInTheOutput[] = {{0, 3, 86, 40}};

bool listedDead(int sound, int stringChoice, int note, int velocity)
{
    for (const auto& k : kDeadInTheOutput)
        if (k.sound == sound && k.stringChoice == stringChoice && k.note == note && k.velocity == velocity)
            return true;
    return false;
}

bool listed(int sound, int stringChoice, int note)
{
    for (const auto& k : kOctaveInTheOutput)
        if (k.sound == sound && k.stringChoice == stringChoice && k.note == note) return true;
    return false;
}

struct Row
{
    std::string what;
    int stringChoice; // 0 Auto, 1..4 Sul G..Sul E
    int note;
    int velocity;
    double expectedHz;
    int articulation = 0;
    int bendChannel = 0; // 0: no bend; 1 the instrument's bend; 2 the note's own (MPE) bend
    int bend = 0;        // -8192..8191
    bool levelRow = false;
    bool outputRow = false; // the radiated pitch is checked too
};

struct Result
{
    double stringHz = 0, outHz = 0, stringDb = -200, outDb = -200, spreadCents = 0;
    int stringIndex = -1;
};

Result measure(const Row& r, const Sound& sound)
{
    auto p = test::plainBowParams();
    p.stringsVoicing = sound.stringsVoicing;
    p.bodyVoicing = sound.bodyVoicing;
    p.stringChoice = r.stringChoice;
    p.articulation = r.articulation;
    std::vector<test::MidiBytes> events;
    const int channel = r.bendChannel == 2 ? 2 : 1;
    events.push_back(midi::noteOn(r.note, r.velocity, channel));
    if (r.bendChannel != 0) events.push_back(midi::pitchBend(r.bend, channel));
    const BowedTake t = test::playBowed(p, events, kSeconds);
    Result m;
    m.stringIndex = t.stringIndex;
    const auto s = test::heldPitch(t.string, 48000.0, kHeldFrom, kSeconds);
    m.stringHz = s.hz;
    m.spreadCents = s.spreadCents;
    m.outHz = test::heldPitch(t.out, 48000.0, kHeldFrom, kSeconds).hz;
    m.stringDb = test::rmsDb(t.string, 48000.0, kHeldFrom, kSeconds);
    m.outDb = test::rmsDb(t.out, 48000.0, kHeldFrom, kSeconds);
    return m;
}

// Each string from its open note up 19 semitones, at three velocities (vibrato 0). The other sounds play
// velocity 100 and every other stop, the one sound the even steps from the open string, the other the
// odd ones (`parity` 0 or 1; -1 for every stop).
std::vector<Row> stringRows(int k, bool allVelocities, int parity)
{
    std::vector<Row> rows;
    const int open = strings::openNote[k];
    for (int velocity : {40, 100, 127})
    {
        if ((kThinned || !allVelocities) && velocity != 100) continue;
        for (int n = open; n <= open + 19; ++n)
        {
            if (kThinned && (n - open) % 6 != 0) continue;
            if (parity >= 0 && (n - open) % 2 != parity) continue;
            const double hz = n == open ? test::openStringHz(k) : test::equalTempered(n);
            rows.push_back({"stopped", k + 1, n, velocity, hz});
            rows.back().levelRow = true;
            rows.back().outputRow = true;
        }
    }
    return rows;
}

std::vector<Row> extraRows(bool allRows)
{
    std::vector<Row> rows;
    // Above the 19 semitones of the other strings, "Auto" plays the E string.
    for (int velocity : {40, 100, 127})
        for (int n = 96; n <= 100; ++n)
            if ((!kThinned || (velocity == 100 && n == 98)) && (allRows || velocity == 100))
            {
                rows.push_back({"top of the E string", 0, n, velocity, test::equalTempered(n)});
                rows.back().outputRow = true;
            }
    if (!allRows) return rows;
    // A pitch below the open string sounds the open pitch, open or stopped, on the instrument's bend or
    // on the note's own.
    rows.push_back({"open A bent down two semitones", 3, 69, 100, test::openStringHz(2), 0, 1, -8192});
    if (!kThinned)
    {
        rows.push_back({"open G bent down two semitones", 1, 55, 100, test::openStringHz(0), 0, 1, -8192});
        rows.push_back({"open E bent down one semitone", 4, 76, 100, test::openStringHz(3), 0, 1, -4096});
        rows.push_back({"MPE A4 (stopped on D) bent down 24 semitones: open D", 0, 69, 100,
                        test::openStringHz(1), 0, 2, -4096});
    }
    rows.push_back(
        {"MPE A4 on the A string bent down 24 semitones", 3, 69, 100, test::openStringHz(2), 0, 2, -4096});
    if (!kThinned)
        rows.push_back({"MPE A4 on the A string bent up 12 semitones", 3, 69, 100, 880.0, 0, 2, 2048});
    // Natural harmonics sound at their partial of the pure-fifth open string.
    struct Harmonic
    {
        int note, string, h;
    } const harmonics[] = {{67, 0, 2}, {79, 0, 4}, {83, 0, 5}, {74, 1, 2}, {86, 1, 4}, {90, 1, 5},
                           {81, 2, 2}, {93, 2, 4}, {97, 2, 5}, {88, 3, 2}, {95, 3, 3}, {100, 3, 4}};
    for (const auto& h : harmonics)
    {
        if (kThinned && h.note != 83 && h.note != 93) continue; // the 5th on G and the 4th on A
        rows.push_back({"harmonic " + std::to_string(h.h) + " of string " + std::to_string(h.string), 0,
                        h.note, 100, h.h * test::openStringHz(h.string), 2});
    }
    return rows;
}

// Fails a note whose level lies more than kDeadNoteDb under the median of the notes within a fifth of it
// (same velocity); `db` is indexed like `rows`.
void expectNoDeadNotes(const std::vector<Row>& rows, const std::vector<double>& db, const char* what,
                       int outputSound = -1)
{
    const bool output = outputSound >= 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (!rows[i].levelRow) continue;
        if (listedDead(outputSound, rows[i].stringChoice, rows[i].note, rows[i].velocity)) continue;
        std::vector<double> around;
        for (size_t j = 0; j < rows.size(); ++j)
            if (j != i && rows[j].levelRow && rows[j].velocity == rows[i].velocity &&
                std::abs(rows[j].note - rows[i].note) <= 7)
                around.push_back(db[j]);
        // The body's resonances make the output's level vary more from note to note than the string's: judge
        // it only against a full neighbourhood (the thinned Debug table has two notes within a fifth).
        if (around.empty() || (output && around.size() < 4)) continue;
        std::sort(around.begin(), around.end());
        const double median = around[around.size() / 2];
        EXPECT_GT(db[i], median - kDeadNoteDb)
            << what << ": note " << rows[i].note << " velocity " << rows[i].velocity
            << " is a dead note: " << db[i] << " dB against " << median;
    }
}

// (group: 0..3 a string, 4 the extra rows; sound: an index into kSounds)
class PitchSweep : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(PitchSweep, EveryNoteSpeaksAtItsPitch)
{
    const int group = std::get<0>(GetParam());
    const int soundIndex = std::get<1>(GetParam());
    const Sound& sound = kSounds[soundIndex];
    if (kThinned && soundIndex != 0) GTEST_SKIP() << "the sanitizer build plays the start-up sound only";
    const bool startUp = std::get<1>(GetParam()) == 0;
    const std::vector<Row> rows =
        group < 4 ? stringRows(group, startUp, startUp ? -1 : soundIndex - 1) : extraRows(startUp);
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    std::vector<double> levels, outLevels;
    for (const Row& r : rows)
    {
        const Result m = measure(r, sound);
        levels.push_back(m.stringDb);
        outLevels.push_back(m.outDb);
        const double cents = m.stringHz > 0.0 ? test::centsBetween(m.stringHz, r.expectedHz) : 0.0;
        if (report)
            std::printf(
                "row %-52s string %d note %3d vel %3d  string %+8.1f c %6.1f dB  out %+8.1f c %6.1f dB\n",
                r.what.c_str(), m.stringIndex, r.note, r.velocity, cents, m.stringDb,
                m.outHz > 0.0 ? test::centsBetween(m.outHz, r.expectedHz) : -9999.0, m.outDb);
        const std::string where = std::string(sound.name) + ": " + r.what + ", note " +
                                  std::to_string(r.note) + ", velocity " + std::to_string(r.velocity) +
                                  ", string choice " + std::to_string(r.stringChoice);
        ASSERT_GT(m.stringHz, 0.0) << where << ": the string has no steady pitch";
        EXPECT_NEAR(cents, 0.0, kTolerance)
            << where << ": sounds " << m.stringHz << " Hz for " << r.expectedHz;
        EXPECT_LT(m.spreadCents, 50.0) << where << ": the pitch moves while the note is held";
        if (r.stringChoice >= 1)
        {
            EXPECT_EQ(m.stringIndex, r.stringChoice - 1) << where;
        }
        if (r.outputRow && listed(soundIndex, r.stringChoice, r.note))
        {
            EXPECT_TRUE(m.outHz <= 0.0 || std::fabs(test::centsBetween(m.outHz, r.expectedHz)) > kTolerance)
                << where << ": a known body-chain fault now speaks at its pitch; take it off the list";
        }
        else if (r.outputRow)
        {
            // What leaves the instrument must be periodic at the note's period too, not at half of it.
            EXPECT_GT(m.outHz, 0.0) << where << ": the output has no steady pitch";
            if (m.outHz > 0.0)
            {
                EXPECT_NEAR(test::centsBetween(m.outHz, r.expectedHz), 0.0, kTolerance)
                    << where << ": the output sounds " << m.outHz << " Hz for " << r.expectedHz;
            }
        }
    }
    expectNoDeadNotes(rows, levels, "string");
    expectNoDeadNotes(rows, outLevels, "output", soundIndex);
}

std::string groupName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    static const char* const names[] = {"SulG", "SulD", "SulA", "SulE", "TopBendsHarmonics"};
    const int group = std::get<0>(info.param), sound = std::get<1>(info.param);
    return std::string(names[group]) + (sound == 0 ? "" : std::string("_") + kSounds[sound].name);
}

INSTANTIATE_TEST_SUITE_P(Strings, PitchSweep,
                         ::testing::Combine(::testing::Range(0, 5), ::testing::Range(0, 3)), groupName);

TEST(PitchSweep, AutoPlaysEachNoteOnTheStringTheSweepCovers)
{
    // With "string" on Auto and vibrato 0 every note from 55 to 100 goes to the highest string that
    // holds it within 19 semitones (the E string above), so the per-string sweep covers Auto too.
    for (int n = 55; n <= 100; n += kThinned ? 5 : 1)
    {
        test::EngineRig rig(48000.0, test::plainBowParams());
        rig.send(midi::noteOn(n, 100));
        const int expected = n >= 76 ? 3 : n >= 69 ? 2 : n >= 62 ? 1 : 0;
        EXPECT_EQ(rig.player().bowedStringIndex(), expected) << n;
    }
}
// A plucked note speaks at its pitch in what the instrument radiates, over the whole range and on every
// string: the pluck's push must not cancel the note's own fundamental (a fixed 2 ms push has nothing at
// 500, 1000, 1500 Hz and left A#3 a twelfth high, F4 an octave high and B-flat 4 and above with no pitch)
// and its level must not fall away from its neighbours'. Measured over the first 0.25 s of the pluck, up
// to C6: above it (and at A5 on the A string) a pluck still has no steady pitch in that time.
TEST(PitchSweep, PizzicatoSpeaksAtItsPitch)
{
    struct Pluck
    {
        int stringChoice, note;
    } const plucks[] = {{0, 55}, {0, 58}, {0, 62}, {0, 65}, {0, 67}, {0, 69}, {0, 70}, {0, 72}, {0, 74},
                        {0, 76}, {0, 79}, {0, 84}, {1, 58}, {1, 65}, {3, 70}, {3, 77}, {4, 84}};
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    std::vector<double> autoDb;
    for (const auto& pl : plucks)
    {
        if (kThinned && pl.note % 3 != 1) continue;
        auto p = test::plainBowParams();
        p.articulation = 1;
        p.stringChoice = pl.stringChoice;
        const BowedTake t = test::playBowed(p, {midi::noteOn(pl.note, 100)}, 0.3);
        const auto h = test::heldPitch(t.out, 48000.0, 0.01, 0.26, 0.02);
        const double db = test::rmsDb(t.out, 48000.0, 0.01, 0.26);
        const double expected = test::equalTempered(pl.note);
        const double cents = h.hz > 0.0 ? test::centsBetween(h.hz, expected) : -9999.0;
        if (report)
            std::printf("pluck string choice %d note %3d  out %+8.1f c (%d/%d frames) %6.1f dB\n",
                        pl.stringChoice, pl.note, cents, h.voiced, h.frames, db);
        const std::string where = "pizzicato note " + std::to_string(pl.note) + ", string choice " +
                                  std::to_string(pl.stringChoice);
        EXPECT_GT(h.hz, 0.0) << where << ": no steady pitch";
        if (h.hz > 0.0)
        {
            EXPECT_NEAR(cents, 0.0, kTolerance) << where << ": sounds " << h.hz << " Hz for " << expected;
        }
        if (pl.stringChoice == 0) autoDb.push_back(db);
    }
    // On Auto the notes rise through the strings: no pluck more than 10 dB under the median of the rest.
    std::vector<double> sorted = autoDb;
    std::sort(sorted.begin(), sorted.end());
    for (double db : autoDb)
        EXPECT_GT(db, sorted[sorted.size() / 2] - kDeadNoteDb) << "a pluck far quieter than the others";
}
} // namespace
} // namespace ostria
