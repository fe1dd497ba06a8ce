// A note that moves to another string takes the finger off the old one: the old string must not keep
// sounding its stopped pitch under the new note. Measured from the output at both fundamentals, so that a
// dyad shows however the two compare, and, where the two notes are related, from each string's own wave.
#include "BowedNote.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostria
{
namespace
{
constexpr double kHeldSec = 0.5;    // the first note settles before the change
constexpr double kFromSec = 0.06;   // the old note must be gone this long after the change
constexpr double kWindowSec = 0.06; // 17 Hz bins: the closest pair below is 87 Hz apart

// Amplitude of the component near hz, the strongest within +-30 cents (vibrato, the finger's scoop).
double componentNear(const std::vector<float>& x, double fs, double hz)
{
    double best = 0.0;
    for (double cents = -30.0; cents <= 30.0; cents += 10.0)
        best =
            std::max(best, test::toneAmplitude(x, fs, kFromSec, kWindowSec, hz * std::exp2(cents / 1200.0)));
    return best;
}

struct Change
{
    int from, to;
    bool legato; // the new key before the old one's release, else the old key released first
};

struct Crossing
{
    int fromString = -1, toString = -1;
    double oldDb = 0.0; // the old fundamental against the new one, kFromSec after the change
};

EngineParams withoutReverb(const EngineParams& base, int bodyVoicing)
{
    EngineParams p = base;
    p.bodyVoicing = bodyVoicing;
    p.reverbMix = 0.0f;
    return p;
}

// Holds the old note until it settles, then plays the change; gives the bowed string before and after it.
void playChange(test::EngineRig& rig, const Change& c, int& fromString, int& toString)
{
    rig.send(test::midi::noteOn(c.from, 100));
    rig.skip(kHeldSec);
    fromString = rig.player().bowedStringIndex();
    if (c.legato)
    {
        rig.send(test::midi::noteOn(c.to, 100));
        rig.send(test::midi::noteOff(c.from));
    }
    else
    {
        rig.send(test::midi::noteOff(c.from));
        rig.send(test::midi::noteOn(c.to, 100));
    }
    toString = rig.player().bowedStringIndex();
}

Crossing cross(const Change& c, int bodyVoicing, const EngineParams& base)
{
    test::EngineRig rig(48000.0, withoutReverb(base, bodyVoicing));
    Crossing r;
    playChange(rig, c, r.fromString, r.toString);
    const std::vector<float> x = rig.render(kFromSec + kWindowSec);
    const double now = componentNear(x, rig.rate(), test::equalTempered(c.to));
    const double old = componentNear(x, rig.rate(), test::equalTempered(c.from));
    r.oldDb = test::toDb(old / now);
    return r;
}

// Stopped notes only on the string left behind (an open string rings on as it should), and no old
// fundamental at a multiple of a half or a third of the new one: a new note's first periods alternate,
// which puts a little of it at half and a third of its pitch and their multiples (a fourth or a fifth
// below the old note would read that as the old note). With the start-up glide a slurred note stays on its
// string while it fits there, so the slurs cross downward; detached notes cross both ways. A#3 to E6.
constexpr Change kChanges[] = {
    {65, 60, true},  {65, 61, true},  {71, 67, true},  {72, 68, true},  {75, 67, true},
    {80, 74, true},  {85, 72, true},  {88, 73, true},  {58, 64, false}, {64, 72, false},
    {72, 80, false}, {58, 73, false}, {65, 61, false}, {80, 74, false},
};
constexpr double kGoneDb = -20.0;

TEST(StringCrossing, TheOldStringFallsSilentUnderTheNewNoteOnEveryBody)
{
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    for (int body : {0, 1, 2})
        for (const Change& c : kChanges)
        {
            const Crossing r = cross(c, body, test::startupParams());
            EXPECT_NE(r.fromString, r.toString) << c.from << " -> " << c.to << " stays on its string";
            if (report)
                std::printf("body %d %s %d -> %d: old %+.1f dB\n", body, c.legato ? "legato" : "detached",
                            c.from, c.to, r.oldDb);
            EXPECT_LT(r.oldDb, kGoneDb)
                << "body " << body << (c.legato ? ", legato " : ", detached ") << c.from << " -> " << c.to;
        }
}
// The changes left out above, where the old fundamental sits at a multiple of a half or a third of the new
// one. Read from the output they mislead twice: a new note whose first periods alternate puts energy there,
// and the body favours some of these old notes far over the new ones (B-flat 4 sits some 20 dB over F4 in
// its response, F4 in a trough), so that the last tens of dB of the old string's damping still read as a
// dyad. Each string's own bridge wave tells them apart: the old string must have let go of its pitch, and
// the new string must not carry a lasting subharmonic.
constexpr Change kRelatedChanges[] = {
    {70, 65, true},  {72, 67, true},  {72, 65, true},  {74, 67, true},  {77, 72, true},  {79, 74, true},
    {64, 57, true},  {73, 80, false}, {74, 81, false}, {71, 78, false}, {64, 71, false}, {65, 72, false},
    {60, 72, false}, {58, 70, false}, {70, 65, false}, {72, 65, false},
};
// The string itself must be far quieter than the output's goal: the body's response lifts the old note
// over the new one by up to about 20 dB in these pairs.
constexpr double kStringGoneDb = -30.0;
constexpr double kSubharmonicDb = -20.0;

struct StringReading
{
    int fromString = -1, toString = -1;
    double outputDb = 0.0;      // the output at the old fundamental against the new one (for the report)
    double oldStringDb = 0.0;   // the old string at its old fundamental against the new string's fundamental
    double subharmonicDb = 0.0; // the new string's strongest of f/2, f/3 and the old fundamental
};

StringReading readStrings(const Change& c, int bodyVoicing)
{
    test::EngineRig rig(48000.0, withoutReverb(test::startupParams(), bodyVoicing));
    StringReading r;
    playChange(rig, c, r.fromString, r.toString);
    if (r.fromString < 0 || r.toString < 0) return r;
    const int n = int((kFromSec + kWindowSec) * rig.rate());
    std::vector<float> out, oldWave, newWave;
    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, rr = 0.0f;
        rig.engine->renderRange(&l, &rr, 1);
        out.push_back(l + rr);
        oldWave.push_back(rig.player().stringSet().bridgeWave[r.fromString]);
        newWave.push_back(rig.player().stringSet().bridgeWave[r.toString]);
    }
    const double fs = rig.rate(), oldHz = test::equalTempered(c.from), newHz = test::equalTempered(c.to);
    r.outputDb = test::toDb(componentNear(out, fs, oldHz) / componentNear(out, fs, newHz));
    const double newOwn = componentNear(newWave, fs, newHz);
    r.oldStringDb = test::toDb(componentNear(oldWave, fs, oldHz) / newOwn);
    double sub = 0.0;
    for (double hz : {newHz / 2.0, newHz / 3.0, oldHz})
        sub = std::max(sub, componentNear(newWave, fs, hz));
    r.subharmonicDb = test::toDb(sub / newOwn);
    return r;
}

TEST(StringCrossing, TheOldStringLetsGoOfItsPitchWhereTheNotesAreRelated)
{
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    for (int body : {0, 1, 2})
        for (const Change& c : kRelatedChanges)
        {
            const StringReading r = readStrings(c, body);
            const std::string what = "body " + std::to_string(body) +
                                     (c.legato ? ", legato " : ", detached ") + std::to_string(c.from) +
                                     " -> " + std::to_string(c.to);
            ASSERT_GE(r.fromString, 0) << what;
            ASSERT_NE(r.fromString, r.toString) << what << " stays on its string";
            if (report)
                std::printf("%s: output %+.1f dB, old string %+.1f dB, new string's subharmonic %+.1f dB\n",
                            what.c_str(), r.outputDb, r.oldStringDb, r.subharmonicDb);
            EXPECT_LT(r.oldStringDb, kStringGoneDb) << what;
            EXPECT_LT(r.subharmonicDb, kSubharmonicDb) << what;
        }
}

// A slur down onto a string that already rings in sympathy (the D string under B-flat 4, the G string under
// E4) keeps the stroke, yet the new string must start as cleanly as a detached note: without the stroke's
// start guiding its motion it alternates, its half and third of the pitch 13 to 25 dB under its fundamental
// 60 ms after the change. The old string must let go as well.
constexpr Change kSlursOntoRingingStrings[] = {
    {70, 63, true}, {72, 63, true}, {77, 63, true}, {64, 56, true},
    {64, 55, true}, {64, 57, true}, {65, 58, true},
};
// Clean starts read -33 dB or less here, the rough ones -13 to -22 dB.
constexpr double kRoughStartDb = -25.0;

TEST(StringCrossing, ASlurOntoARingingStringSpeaksWithoutSubharmonics)
{
    for (int body : {0, 1, 2})
        for (const Change& c : kSlursOntoRingingStrings)
        {
            const StringReading r = readStrings(c, body);
            const std::string what = "body " + std::to_string(body) + ", " + std::to_string(c.from) + " -> " +
                                     std::to_string(c.to);
            ASSERT_GE(r.fromString, 0) << what;
            ASSERT_NE(r.fromString, r.toString) << what << " stays on its string";
            EXPECT_LT(r.oldStringDb, kStringGoneDb) << what;
            EXPECT_LT(r.subharmonicDb, kRoughStartDb) << what;
        }
}

// A double stop keeps both fingers down: both notes sound on, each on its own string.
TEST(StringCrossing, AHeldDoubleStopKeepsBothNotes)
{
    EngineParams p = test::startupParams();
    p.reverbMix = 0.0f;
    for (int body : {0, 1, 2})
    {
        p.bodyVoicing = body;
        test::EngineRig rig(48000.0, p);
        rig.send(test::midi::noteOn(65, 100));
        rig.send(test::midi::noteOn(72, 100));
        const std::vector<float> x = rig.render(0.8);
        const double low = test::toneAmplitude(x, rig.rate(), 0.5, 0.3, test::equalTempered(65));
        const double high = test::toneAmplitude(x, rig.rate(), 0.5, 0.3, test::equalTempered(72));
        EXPECT_LT(std::fabs(test::toDb(low / high)), 15.0) << "body " << body;
    }
}
} // namespace
} // namespace ostria
