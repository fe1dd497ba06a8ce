#include "EngineRender.h"
#include "Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostria
{
namespace
{
using test::EngineRig;
using test::startupParams;
namespace midi = test::midi;

// ---- The measurement itself --------------------------------------------------------------------------

TEST(PitchEstimator, FindsSinesAndHarmonicRichTonesWithinACent)
{
    const double rate = 48000.0;
    for (double hz : {196.0, 440.0, 1318.5, 1760.0, 2637.0})
    {
        std::vector<float> sine, saw;
        for (int i = 0; i < int(0.5 * rate); ++i)
        {
            const double ph = hz * i / rate;
            sine.push_back(float(0.5 * std::sin(2.0 * 3.141592653589793 * ph)));
            saw.push_back(float(0.5 * (2.0 * (ph - std::floor(ph)) - 1.0)));
        }
        EXPECT_NEAR(test::centsBetween(test::medianPitchHz(sine, rate, 0.0, 0.5, hz / 1.5, hz * 1.5), hz),
                    0.0, 1.0)
            << hz;
        EXPECT_NEAR(test::centsBetween(test::medianPitchHz(saw, rate, 0.0, 0.5, hz / 1.5, hz * 1.5), hz), 0.0,
                    1.0)
            << hz;
    }
    std::vector<float> silence(24000, 0.0f);
    EXPECT_EQ(test::medianPitchHz(silence, rate, 0.0, 0.5, 100.0, 2000.0), 0.0);
}

// ---- Bowed notes sound at their pitch ----------------------------------------------------------------

struct PitchCase
{
    int note;
    float a4;
    bool open; // open strings are tuned in pure fifths, stopped notes in equal temperament
};

double expectedHz(const PitchCase& c)
{
    if (!c.open) return c.a4 * std::pow(2.0, (c.note - 69) / 12.0);
    const double ratio = c.note == 55 ? 4.0 / 9.0 : c.note == 62 ? 2.0 / 3.0 : c.note == 69 ? 1.0 : 1.5;
    return c.a4 * ratio;
}

TEST(BowedPitch, SustainedNotesSoundWithinFiveCents)
{
    const PitchCase cases[] = {
        {55, 440.0f, true},   // G3 open
        {62, 440.0f, true},   // D4 open
        {69, 440.0f, true},   // A4 open
        {76, 440.0f, true},   // E5 open
        {60, 440.0f, false},  // C4 on G
        {72, 440.0f, false},  // C5
        {81, 440.0f, false},  // A5
        {88, 440.0f, false},  // E6
        {93, 440.0f, false},  // A6
        {100, 440.0f, false}, // E7
        {69, 415.0f, true},   // a Baroque A
        {74, 466.0f, false},
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto p = startupParams();
        p.vibratoDepth = 0.0f;
        p.reverbMix = 0.0f;
        p.a4Hz = c.a4;
        EngineRig rig(rate, p);
        rig.send(midi::noteOn(c.note, 100));
        const auto x = rig.render(1.6);
        const double hz = expectedHz(c);
        const double measured = test::medianPitchHz(x, rate, 0.4, 1.6, hz / 1.5, hz * 1.5);
        ASSERT_GT(measured, 0.0) << "note " << c.note << " has no pitch";
        EXPECT_NEAR(test::centsBetween(measured, hz), 0.0, 5.0)
            << "note " << c.note << " a4 " << c.a4 << " measured " << measured << " expected " << hz;
    }
}
TEST(BowedPitch, NaturalHarmonicsSoundAtTheirPartial)
{
    // Light finger at 1/h of the open string: the h-th partial of the pure-fifth open string. Both sides
    // of the light finger take part, so both must add up to whole periods.
    struct Case
    {
        int note;
        double hz;
    } const cases[] = {{88, 2.0 * 660.0},
                       {95, 3.0 * 660.0},
                       {81, 2.0 * 440.0},
                       {67, 2.0 * 440.0 * 4 / 9},
                       {86, 4.0 * 440.0 * 2 / 3}};
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto p = startupParams();
        p.articulation = 2;
        p.vibratoDepth = 0.0f;
        p.reverbMix = 0.0f;
        EngineRig rig(rate, p);
        rig.send(midi::noteOn(c.note, 100));
        const auto x = rig.render(1.2);
        const double measured = test::medianPitchHz(x, rate, 0.4, 1.2, c.hz / 1.3, c.hz * 1.3);
        ASSERT_GT(measured, 0.0) << c.note;
        EXPECT_NEAR(test::centsBetween(measured, c.hz), 0.0, 5.0) << c.note << ": measured " << measured;
    }
}

struct BendCase
{
    int note;
    int channel;              // 1 = the instrument's bend, 2 = the note's own (MPE) bend
    int bend;                 // -8192..8191
    double expectedSemitones; // above equal-tempered A4 = 440
    const char* why;
};

TEST(BowedPitch, PitchBendMovesStoppedAndOpenStrings)
{
    const BendCase cases[] = {
        {72, 1, 4096, 3.0 + 1.0, "bend range 2: half way up is a semitone"},
        {72, 1, -8192, 3.0 - 2.0, "full bend down"},
        {69, 1, 8191, 2.0 * 8191.0 / 8192.0, "a bent open string is stopped by the finger"},
        {72, 2, 1024, 3.0 + 48.0 / 8.0, "MPE bend range 48: an eighth is six semitones"},
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto p = startupParams();
        p.vibratoDepth = 0.1f; // below the open-string avoidance
        p.reverbMix = 0.0f;
        EngineRig rig(rate, p);
        rig.send(midi::noteOn(c.note, 100, c.channel));
        rig.send(midi::pitchBend(c.bend, c.channel));
        const auto x = rig.render(1.2);
        const double hz = 440.0 * std::pow(2.0, c.expectedSemitones / 12.0);
        const double measured = test::medianPitchHz(x, rate, 0.4, 1.2, hz / 1.3, hz * 1.3);
        ASSERT_GT(measured, 0.0) << c.why;
        EXPECT_NEAR(test::centsBetween(measured, hz), 0.0, 8.0) << c.why << ": measured " << measured;
    }
}
} // namespace
} // namespace ostria
