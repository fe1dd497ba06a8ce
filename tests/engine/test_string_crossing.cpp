// A note that moves to another string takes the finger off the old one: the old string must not keep
// sounding its stopped pitch under the new note. Measured from the output at both fundamentals, so that a
// dyad shows however the two compare.
#include "BowedNote.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

Crossing cross(const Change& c, int bodyVoicing, const EngineParams& base)
{
    EngineParams p = base;
    p.bodyVoicing = bodyVoicing;
    p.reverbMix = 0.0f;
    test::EngineRig rig(48000.0, p);
    Crossing r;
    rig.send(test::midi::noteOn(c.from, 100));
    rig.skip(kHeldSec);
    r.fromString = rig.player().bowedStringIndex();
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
    r.toString = rig.player().bowedStringIndex();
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
