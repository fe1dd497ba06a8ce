#include "BowedNote.h"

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

// Cents from `expectedHz` of the held pitch of `x`, searched over the whole audio range; a very large
// number when the signal has no steady pitch.
double heldPitchError(const std::vector<float>& x, double rate, double from, double to, double expectedHz)
{
    const double hz = test::heldPitch(x, rate, from, to).hz;
    return hz > 0.0 ? test::centsBetween(hz, expectedHz) : 1e9;
}

std::vector<float> tone(double hz, double rate, double seconds, bool saw)
{
    std::vector<float> x;
    for (int i = 0; i < int(seconds * rate); ++i)
    {
        const double ph = hz * i / rate;
        x.push_back(float(saw ? 0.5 * (2.0 * (ph - std::floor(ph)) - 1.0)
                              : 0.5 * std::sin(2.0 * 3.141592653589793 * ph)));
    }
    return x;
}

TEST(PitchEstimator, FindsSinesAndHarmonicRichTonesWithinACent)
{
    const double rate = 48000.0;
    for (double hz : {196.0, 440.0, 1318.5, 1760.0, 2637.0})
    {
        EXPECT_NEAR(
            test::centsBetween(
                test::medianPitchHz(tone(hz, rate, 0.5, false), rate, 0.0, 0.5, hz / 1.5, hz * 1.5), hz),
            0.0, 1.0)
            << hz;
        EXPECT_NEAR(
            test::centsBetween(
                test::medianPitchHz(tone(hz, rate, 0.5, true), rate, 0.0, 0.5, hz / 1.5, hz * 1.5), hz),
            0.0, 1.0)
            << hz;
    }
    std::vector<float> silence(24000, 0.0f);
    EXPECT_EQ(test::medianPitchHz(silence, rate, 0.0, 0.5, 100.0, 2000.0), 0.0);
}

TEST(PitchEstimator, WholeRangeSearchFindsEveryPitchAndSeesOctaveErrors)
{
    const double rate = 48000.0;
    for (double hz : {98.0, 196.0, 207.65, 440.0, 1108.7, 1318.5, 2637.0, 4186.0})
        for (bool saw : {false, true})
            if (!saw || hz < 3000.0) // a naive sawtooth this high is mostly aliases
            {
                EXPECT_NEAR(heldPitchError(tone(hz, rate, 0.5, saw), rate, 0.0, 0.5, hz), 0.0, 1.0)
                    << hz << saw;
            }
    // A tone an octave (or a twelfth) above the expected note is not the note: the check that the bowed
    // notes below must pass fails on it, though such a tone is also periodic at the expected period.
    EXPECT_NEAR(heldPitchError(tone(2.0 * 1318.5, rate, 0.5, true), rate, 0.0, 0.5, 1318.5), 1200.0, 1.0);
    EXPECT_NEAR(heldPitchError(tone(3.0 * 207.65, rate, 0.5, true), rate, 0.0, 0.5, 207.65), 1902.0, 1.0);
    // An octave low as well: a tone with a weak fundamental under strong even partials is still found at
    // its fundamental.
    std::vector<float> weak(48000);
    for (size_t i = 0; i < weak.size(); ++i)
    {
        const double t = double(i) / rate;
        weak[i] = float(0.05 * std::sin(2.0 * 3.141592653589793 * 300.0 * t) +
                        0.5 * std::sin(2.0 * 3.141592653589793 * 600.0 * t) +
                        0.3 * std::sin(2.0 * 3.141592653589793 * 900.0 * t));
    }
    EXPECT_NEAR(heldPitchError(weak, rate, 0.0, 1.0, 300.0), 0.0, 1.0);
    std::vector<float> silence(48000, 0.0f);
    EXPECT_EQ(test::heldPitch(silence, rate, 0.0, 1.0).hz, 0.0);
}

// ---- Bowed notes sound at their pitch ----------------------------------------------------------------
// Measured on the sounding string's own motion with the whole-range search: the radiated sound also
// carries the body's resonances, which can lift a note's octave above its fundamental.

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
        const auto t = test::playBowed(p, {midi::noteOn(c.note, 100)}, 1.6);
        const double hz = expectedHz(c);
        EXPECT_NEAR(heldPitchError(t.string, rate, 0.4, 1.6, hz), 0.0, 5.0)
            << "note " << c.note << " a4 " << c.a4 << " expected " << hz;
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
        const auto t = test::playBowed(p, {midi::noteOn(c.note, 100)}, 1.2);
        EXPECT_NEAR(heldPitchError(t.string, rate, 0.4, 1.2, c.hz), 0.0, 5.0) << c.note;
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
        const auto t = test::playBowed(
            p, {midi::noteOn(c.note, 100, c.channel), midi::pitchBend(c.bend, c.channel)}, 1.2);
        const double hz = 440.0 * std::pow(2.0, c.expectedSemitones / 12.0);
        EXPECT_NEAR(heldPitchError(t.string, rate, 0.4, 1.2, hz), 0.0, 8.0) << c.why;
    }
}

// ---- A note that starts in the right regime stays in it -------------------------------------------------

struct HoldCase
{
    int stringChoice;
    int note;
    float bowing, contact, vibrato;
    int pressure = -1; // MPE pressure on the note's channel (0..127), -1 for none
    int bendUpTo = 0;  // MPE bend reached over 0.5 s from the start (-8192..8191)
    double expectedHz = 0.0;
};

TEST(BowedPitch, HeldNotesStayInTheirRegimeForThreeSeconds)
{
    // Every frame of a held three-second note (not only the median) stays within a semitone of the
    // note: a flip to the octave or the twelfth, or a frame without pitch, fails. The stops that sit
    // near simple fractions of the string are the ones worth holding.
    std::vector<HoldCase> cases;
    const std::pair<int, int> stops[] = {{1, 56}, {1, 65}, {2, 81}, {3, 85},
                                         {3, 88}, {4, 85}, {4, 88}, {4, 98}};
    for (const auto& [string, note] : stops)
    {
        cases.push_back({string, note, 0.3f, 0.1f, 0.0f});
        cases.push_back({string, note, 1.0f, 0.9f, 0.0f});
        cases.push_back({string, note, 0.84f, 0.5f, 0.35f}); // the start-up bowing and vibrato
    }
    cases.push_back({3, 81, 0.84f, 0.5f, 0.0f, 12});
    cases.push_back({3, 81, 0.84f, 0.5f, 0.0f, 127});
    cases.push_back(
        {3, 69, 0.84f, 0.5f, 0.0f, -1, 2048, 880.0}); // bent up an octave onto the A string's middle
    cases.push_back({0, 69, 0.84f, 0.5f, 0.35f, -1, 2048, 880.0}); // the same stop reached on the D string
#ifndef NDEBUG
    cases.resize(2); // the sanitizer build holds two
#endif
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto p = test::plainBowParams();
        p.stringChoice = c.stringChoice;
        p.bowingCleanness = 1.0f - c.bowing;
        p.contact = c.contact;
        p.vibratoDepth = c.vibrato;
        const bool mpe = c.pressure >= 0 || c.bendUpTo != 0;
        const int channel = mpe ? 2 : 1;
        if (mpe && c.pressure >= 0) p.bowControl = 0;
        std::vector<test::MidiBytes> start = {midi::noteOn(c.note, 100, channel)};
        if (c.pressure >= 0) start.push_back(midi::channelPressure(c.pressure, channel));
        const auto t = test::playBowed(p, start, 3.0,
                                       [&](EngineRig& rig, int i)
                                       {
                                           // A bend sent every 10 ms, reaching its end after 0.5 s.
                                           if (c.bendUpTo != 0 && i % 480 == 0 && i <= 24000)
                                               rig.send(midi::pitchBend(c.bendUpTo * i / 24000, channel));
                                       });
        const double hz = c.expectedHz > 0.0 ? c.expectedHz : 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
        const int frame = 4096;
        int worstAt = -1;
        double worst = 0.0;
        for (int i = int(0.6 * rate); i + frame <= int(t.string.size()); i += int(0.05 * rate))
        {
            const double f = test::fullRangePitchHz(t.string.data() + i, frame, rate);
            const double cents = f > 0.0 ? std::fabs(test::centsBetween(f, hz)) : 1e9;
            if (cents > worst)
            {
                worst = cents;
                worstAt = i;
            }
        }
        EXPECT_LT(worst, 100.0) << "string choice " << c.stringChoice << " note " << c.note << " bowing "
                                << c.bowing << " contact " << c.contact << " vibrato " << c.vibrato
                                << " pressure " << c.pressure << " bend " << c.bendUpTo << ": " << worst
                                << " cents off at " << worstAt / rate << " s";
    }
}
} // namespace
} // namespace ostria
