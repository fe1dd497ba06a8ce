// A slide along one string with an MPE bend: the string's stopped length follows the bend, so the old
// pitch leaves with it, and the note arrives at the level it has when played there at once. Measured at both
// pitches, so that a string still sounding the old period shows however the two compare; at the rates the
// engine oversamples and not.
#include "BowedNote.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ostria
{
namespace
{
struct Slide
{
    int string;    // StringChoice: 2 the D string, 3 the A string
    int note;      // its open note
    int semitones; // the bend
    int steps;     // the bend in this many 10 ms steps (1: at once)
    double rate;
};

struct SlideResult
{
    double oldDb;   // the old pitch against the new, 0.1 s after the bend ends
    double levelDb; // the level then against the same note played at once on the same string
};

SlideResult slide(const Slide& s)
{
    EngineParams p = test::startupParams();
    p.reverbMix = 0.0f;
    p.stringChoice = s.string;
    test::EngineRig rig(s.rate, p);
    constexpr int kChannel = 2;
    rig.send(test::midi::noteOn(s.note, 100, kChannel));
    rig.skip(0.5);
    for (int i = 1; i <= s.steps; ++i)
    {
        const double semitones = double(s.semitones) * i / s.steps;
        rig.send(test::midi::pitchBend(int(8192.0 * semitones / double(p.mpeBendRange)), kChannel));
        rig.skip(0.01);
    }
    const std::vector<float> x = rig.render(0.2);
    const double f0 = test::equalTempered(s.note), f1 = f0 * std::exp2(s.semitones / 12.0);
    SlideResult r;
    r.oldDb = test::toDb(test::toneAmplitude(x, rig.rate(), 0.1, 0.1, f0) /
                         test::toneAmplitude(x, rig.rate(), 0.1, 0.1, f1));
    test::EngineRig direct(s.rate, p);
    direct.send(test::midi::noteOn(s.note + s.semitones, 100, kChannel));
    const std::vector<float> y = direct.render(0.8);
    r.levelDb = test::rmsDb(x, rig.rate(), 0.1, 0.2) - test::rmsDb(y, rig.rate(), 0.6, 0.8);
    return r;
}

TEST(OctaveSlide, TheOldPitchLeavesWithTheBendAndTheNoteArrivesAtItsLevel)
{
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    for (double rate : {44100.0, 48000.0})
        for (int string : {2, 3})
            for (int semitones : {7, 12})
                for (int steps : {1, 30})
                {
                    const Slide s{string, string == 2 ? 62 : 69, semitones, steps, rate};
                    const SlideResult r = slide(s);
                    if (report)
                        std::printf("%.0f Hz string %d +%d in %d steps: old %+.1f dB, level %+.1f dB\n", rate,
                                    string, semitones, steps, r.oldDb, r.levelDb);
                    const std::string what = "string " + std::to_string(string) + " +" +
                                             std::to_string(semitones) + " in " + std::to_string(steps) +
                                             " steps at " + std::to_string(int(rate)) + " Hz";
                    EXPECT_LT(r.oldDb, -20.0) << what;
                    EXPECT_LT(std::fabs(r.levelDb), 3.0) << what;
                }
}
} // namespace
} // namespace ostria
