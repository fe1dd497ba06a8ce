// Every note leaves the instrument at a level in line with the notes around it: played on "Auto" in the
// start-up sound, bowed at three velocities, as natural harmonics and plucked, the levels measured on what
// the instrument radiates; and a pluck, however high, puts most of its power at the note's harmonics. The
// string itself falls smoothly in level up the range; what makes one note stand out or vanish is the body
// chain (body modes, radiation bank and wood bank) at its partials. The notes the chain still puts out of
// line are listed: no other note may join them.
#include "BowedNote.h"
#include "SignalMeasure.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostria
{
namespace
{
#ifdef NDEBUG
constexpr int kNoteStep = 1;
#else
constexpr int kNoteStep = 3; // the sanitizer build: every third note
#endif

constexpr int kLowNote = 55, kHighNote = 104;
constexpr double kStepDb = 8.0;  // largest level step between neighbouring notes
constexpr double kDeadDb = 10.0; // a note this far under the median of the notes within a major third

struct Level
{
    int note;
    double db;
};

// Notes out of line through the body chain (a resonance or a dip of the body, radiation or wood bank at
// their fundamental; the string plays them as evenly as the rest). A step or dip that involves one of them
// is not judged: none now.
constexpr int kBowedOutOfLine[] = {0};
constexpr int kHarmonicsOutOfLine[] = {0};
constexpr int kPluckedOutOfLine[] = {0};
// Plucks at a dip of the chain, where the pluck's own push rings the body's modes nearly as much as the
// note: none now.
constexpr int kPluckShareShort[] = {0};
constexpr double kShortShare = 0.45;

template <size_t N> bool listed(const int (&list)[N], int note)
{
    return std::find(std::begin(list), std::end(list), note) != std::end(list);
}

// Output RMS (left + right) of [from, to) seconds of a note held `seconds` on "Auto" in the start-up sound
// (vibrato and reverb off).
double noteLevel(int note, int velocity, Articulation articulation, double seconds, double from, double to)
{
    EngineParams p = test::plainBowParams();
    p.articulation = int(articulation);
    const test::BowedTake t = test::playBowed(p, {test::midi::noteOn(note, velocity)}, seconds);
    return test::rmsDb(t.out, 48000.0, from, to);
}

// Notes a semitone apart in `levels` differ by at most kStepDb and none lies
// kDeadDb under the median of the others within four semitones; notes for which `skip` is true are not
// judged, nor steps to them.
template <typename Skip>
void expectEven(const std::vector<Level>& levels, const std::string& what, Skip&& skip)
{
    for (size_t i = 0; i < levels.size(); ++i)
    {
        if (skip(levels[i].note)) continue;
        // Steps are judged between semitones only (the sanitizer build plays every third note).
        if (i > 0 && levels[i].note - levels[i - 1].note == 1 && !skip(levels[i - 1].note))
        {
            EXPECT_LE(std::fabs(levels[i].db - levels[i - 1].db), kStepDb)
                << what << ": " << levels[i - 1].note << " at " << levels[i - 1].db << " dB, "
                << levels[i].note << " at " << levels[i].db << " dB";
        }
        std::vector<double> around;
        for (const Level& l : levels)
            if (l.note != levels[i].note && std::abs(l.note - levels[i].note) <= 4) around.push_back(l.db);
        if (around.size() < 2) continue;
        std::sort(around.begin(), around.end());
        const double median = around[around.size() / 2];
        EXPECT_GT(levels[i].db, median - kDeadDb)
            << what << ": " << levels[i].note << " at " << levels[i].db << " dB against " << median;
    }
}

bool report()
{
    return std::getenv("QV_PITCH_REPORT") != nullptr;
}

TEST(NoteLevels, BowedNotesOnAutoAreEvenAtEveryVelocity)
{
    for (int velocity : {40, 100, 127})
    {
        std::vector<Level> levels;
        for (int n = kLowNote; n <= kHighNote; n += kNoteStep)
            levels.push_back({n, noteLevel(n, velocity, Articulation::arco, 1.0, 0.5, 1.0)});
        if (report())
            for (const Level& l : levels)
                std::printf("bowed velocity %3d note %3d %6.1f dB\n", velocity, l.note, l.db);
        expectEven(levels, "bowed at velocity " + std::to_string(velocity),
                   [](int n) { return listed(kBowedOutOfLine, n); });
    }
}

// The notes "Harmonics" plays as natural harmonics on "Auto", against each other: the level steps from one
// to the next and none falls far under those within four semitones.
TEST(NoteLevels, NaturalHarmonicsAreEven)
{
    std::vector<Level> levels;
    for (int n = kLowNote; n <= kHighNote; ++n)
    {
        EngineParams p = test::plainBowParams();
        p.articulation = int(Articulation::harmonics);
        test::EngineRig rig(48000.0, p);
        rig.send(test::midi::noteOn(n, 100));
        if (rig.player().heldNotes().count() != 1 || rig.player().heldNotes()[0].harmonic == 0) continue;
        levels.push_back({n, noteLevel(n, 100, Articulation::harmonics, 1.0, 0.5, 1.0)});
        if (report()) std::printf("harmonic note %3d %6.1f dB\n", n, levels.back().db);
    }
    ASSERT_GE(levels.size(), 10u);
    expectEven(levels, "natural harmonics", [](int n) { return listed(kHarmonicsOutOfLine, n); });
}
// Share of the power of [from, to) seconds above 60 Hz that lies within a quarter tone of the harmonics
// of hz (averaged power spectra of 4096-sample frames). Unrelated tones (a body mode rung by the pluck, a
// pitch an octave low or a fifth off) count against it.
double harmonicShare(const std::vector<float>& x, double fs, double from, double to, double hz)
{
    const size_t n = 4096;
    std::vector<double> sum(n / 2 + 1, 0.0);
    for (size_t s = size_t(from * fs); s + n <= size_t(to * fs) && s + n <= x.size(); s += n / 4)
    {
        const std::vector<double> p = test::powerSpectrum(x, s, n);
        for (size_t k = 0; k < p.size(); ++k)
            sum[k] += p[k];
    }
    double all = 0.0, at = 0.0;
    for (size_t k = 0; k < sum.size(); ++k)
    {
        const double f = double(k) * fs / double(n);
        if (f < 60.0) continue;
        all += sum[k];
        const double h = std::round(f / hz);
        if (h >= 1.0 && std::fabs(1200.0 * std::log2(f / (h * hz))) < 50.0) at += sum[k];
    }
    return all > 0.0 ? at / all : 0.0;
}

TEST(NoteLevels, PizzicatoPutsItsPowerAtTheNotesHarmonics)
{
    std::vector<Level> levels;
    for (int n = kLowNote; n <= kHighNote; n += kNoteStep)
    {
        EngineParams p = test::plainBowParams();
        p.articulation = int(Articulation::pizzicato);
        const test::BowedTake t = test::playBowed(p, {test::midi::noteOn(n, 100)}, 0.3);
        const double share = harmonicShare(t.out, 48000.0, 0.0, 0.25, test::equalTempered(n));
        const double db = test::rmsDb(t.out, 48000.0, 0.0, 0.25);
        levels.push_back({n, db});
        if (report()) std::printf("pluck note %3d share %.4f %6.1f dB\n", n, share, db);
        EXPECT_GE(share, listed(kPluckShareShort, n) ? kShortShare : 0.5) << "pizzicato note " << n;
    }
    expectEven(levels, "pizzicato", [](int n) { return listed(kPluckedOutOfLine, n); });
}

TEST(NoteLevels, TheMeasuresSeeADeadNoteAndAnUnrelatedTone)
{
    // Even levels with the top note 8.5 dB under the one below fail the step check once.
    std::vector<Level> levels;
    for (int n = 80; n <= 90; ++n)
        levels.push_back({n, n == 90 ? -28.5 : -20.0});
    EXPECT_NONFATAL_FAILURE(expectEven(levels, "a step", [](int) { return false; }), "a step");
    levels.back().db = -20.0;
    expectEven(levels, "smooth", [](int) { return false; });
    // A pluck judged against the harmonics of a note a fifth away puts little of its power there.
    EngineParams p = test::plainBowParams();
    p.articulation = int(Articulation::pizzicato);
    const test::BowedTake t = test::playBowed(p, {test::midi::noteOn(69, 100)}, 0.3);
    EXPECT_GT(harmonicShare(t.out, 48000.0, 0.0, 0.25, 440.0), 0.5);
    EXPECT_LT(harmonicShare(t.out, 48000.0, 0.0, 0.25, 660.0), 0.5);
}
} // namespace
} // namespace ostria
