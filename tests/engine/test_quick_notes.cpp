// Quick legato notes in the start-up sound: each new note must take over from the one before it, on every
// body voicing, and reach its own pitch. A stage that keeps ringing at the old pitch leaves dyads: the old
// fundamental close under the new one in the second half of the new note.
#include "BowedNote.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace ostria
{
namespace
{
// Fiddle-tune figures at 140 ms a note, slurred: arpeggios across the strings and steps along them, G3 to
// E6.
constexpr int kTune[] = {62, 66, 69, 74, 69, 66, 64, 67, 71, 76, 71, 67, 66, 69, 74, 78, 74, 69,
                         67, 71, 74, 79, 74, 71, 69, 73, 76, 81, 76, 73, 74, 78, 81, 86, 81, 78,
                         79, 76, 72, 67, 64, 60, 62, 65, 69, 74, 77, 81, 84, 88, 84, 81, 77, 72};
constexpr int kNotes = int(std::size(kTune));
constexpr double kNoteSec = 0.14;
constexpr double kHalf = kNoteSec / 2.0;
constexpr double kDyadDb = -12.0; // the old fundamental this close under the new one sounds as a dyad

struct Note
{
    double oldDb = -200.0; // the previous note's fundamental against this one's, second half
    double pitchHz = 0.0;  // the strongest period in the second half, searched over the whole range
};

// Each note of the tune on one body voicing, rendered once and shared by the tests below.
const std::vector<Note>& tuneOn(int bodyVoicing)
{
    static std::array<std::vector<Note>, 3> played;
    std::vector<Note>& notes = played[size_t(bodyVoicing)];
    if (!notes.empty()) return notes;
    EngineParams p = test::startupParams();
    p.bodyVoicing = bodyVoicing;
    p.reverbMix = 0.0f;
    test::EngineRig rig(48000.0, p);
    for (int i = 0; i < kNotes; ++i)
    {
        rig.send(test::midi::noteOn(kTune[i], 100));
        if (i > 0) rig.send(test::midi::noteOff(kTune[i - 1]));
        const std::vector<float> x = rig.render(kNoteSec);
        Note n;
        const int from = int(kHalf * rig.rate());
        n.pitchHz = test::fullRangePitchHz(x.data() + from, int(x.size()) - from, rig.rate());
        if (i > 0)
            n.oldDb = test::oldFundamentalDb(x, rig.rate(), kHalf, kHalf, test::equalTempered(kTune[i]),
                                             test::equalTempered(kTune[i - 1]));
        notes.push_back(n);
    }
    return notes;
}

// Changes where an open string rings on at the old pitch: the old note, stopped on another string, rang
// the open string in unison (A4 on the G string rings the open A) or at its octave (G4 on the D string
// rings the open G's second partial), and the open string's own resonance ("Resonance" at 1) keeps it
// sounding while the new note slides in. With "Resonance" at 0 every change reads -15 dB or less. A4 -> D5
// reads -9 dB on the wood bodies (-21 on the plain one), G4 -> E4 -9 to -11 dB on every body.
struct Short
{
    int index; // of the new note in the tune
    int body;
};
constexpr Short kShort[] = {{3, 1}, {3, 2}, {40, 0}, {40, 1}, {40, 2}};
constexpr double kShortDb = -7.0;

double allowedDb(int index, int body)
{
    for (const Short& s : kShort)
        if (s.index == index && s.body == body) return kShortDb;
    return kDyadDb;
}

TEST(QuickNotes, NoNoteLeavesThePreviousOneSoundingOnAnyBody)
{
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    for (int body : {0, 1, 2})
    {
        const std::vector<Note>& notes = tuneOn(body);
        for (int i = 1; i < kNotes; ++i)
        {
            if (report)
                std::printf("body %d: %d -> %d old %+.1f dB\n", body, kTune[i - 1], kTune[i],
                            notes[size_t(i)].oldDb);
            EXPECT_LT(notes[size_t(i)].oldDb, allowedDb(i, body))
                << "body " << body << ", note " << i << ": " << kTune[i - 1] << " -> " << kTune[i];
        }
    }
}

// The note's own fundamental is the strongest period in its second half, searched over the whole range
// (an octave or a fifth of it, or the old note, would read far off): within a semitone of the note and
// nearer to it than to the note before. A slurred note may still be finishing its slide there (with
// "glide" at 116 ms a fourth is about 50 cents short half-way through a 140 ms note).
TEST(QuickNotes, EveryNoteReachesItsPitchOnEveryBody)
{
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    for (int body : {0, 1, 2})
    {
        const std::vector<Note>& notes = tuneOn(body);
        for (int i = 0; i < kNotes; ++i)
        {
            const double hz = notes[size_t(i)].pitchHz;
            const double cents = hz > 0.0 ? test::centsBetween(hz, test::equalTempered(kTune[i])) : 1e9;
            const double fromOld =
                i > 0 && hz > 0.0 ? test::centsBetween(hz, test::equalTempered(kTune[i - 1])) : 1e9;
            if (report) std::printf("body %d: note %d at %.1f Hz, %+.0f cents\n", body, kTune[i], hz, cents);
            EXPECT_LT(std::fabs(cents), 100.0)
                << "body " << body << ", note " << i << " (" << kTune[i] << ") sounds at " << hz << " Hz";
            EXPECT_LT(std::fabs(cents), std::fabs(fromOld))
                << "body " << body << ", note " << i << " (" << kTune[i] << ") sounds at " << hz
                << " Hz, nearer the note before";
        }
    }
}

// A slurred note that crosses back to a string an earlier note left finds that string's finger still
// resting on it, lightly, at the earlier note. The finger is set down at the new note, not slid from
// there at the "glide" rate: a slide from a stale note took the whole of a quick note (G4 after C5 still
// at 446 Hz half-way through 140 ms, sliding down from A5).
TEST(QuickNotes, ASlurredNoteCrossingToAStringItLeftSetsItsFingerDown)
{
    EngineParams p = test::startupParams();
    p.reverbMix = 0.0f;
    p.vibratoDepth = 0.0f;
    for (int earlier : {64, 66}) // E4, F#4: stopped on the D string
        for (double heldSec : {0.06, 0.14})
        {
            test::EngineRig rig(48000.0, p);
            rig.send(test::midi::noteOn(earlier, 100));
            rig.skip(0.3);
            const int dString = rig.player().bowedStringIndex();
            rig.send(test::midi::noteOff(earlier));
            rig.send(test::midi::noteOn(72, 100)); // C5 on the A string: the D string's finger lifts
            ASSERT_NE(rig.player().bowedStringIndex(), dString);
            rig.skip(heldSec);
            ASSERT_GT(rig.player().leftHandState().finger(dString).coupling, 0.5f) << "the finger rests on";
            rig.send(test::midi::noteOn(67, 100)); // G4, slurred, back on the D string
            rig.send(test::midi::noteOff(72));
            ASSERT_EQ(rig.player().bowedStringIndex(), dString);
            rig.skip(0.03);
            const double hz = rig.player().leftHandState().finger(dString).f;
            EXPECT_LT(std::fabs(test::centsBetween(hz, test::equalTempered(67))), 5.0)
                << "after " << earlier << ", held " << heldSec << " s: " << hz << " Hz 30 ms after G4";
        }
}

// The dyad reading on signals whose content is known: two tones 22 Hz apart (a semitone at G4) are told
// apart in the 70 ms window, where a single-bin reading takes a lone tone's leakage for a second tone.
TEST(QuickNotes, TheDyadReadingSeesCloseTonesApart)
{
    constexpr double fs = 48000.0;
    struct Case
    {
        double newHz, newCents, oldHz, oldDb; // oldDb -200: no old tone; newCents: the tone's own offset
        double lowDb, highDb;                 // where the reading must fall
    };
    constexpr Case kCases[] = {
        {370.0, 0.0, 392.0, -6.0, -7.5, -4.5},      // a true dyad a semitone apart
        {370.0, 10.0, 392.0, -6.0, -7.5, -4.5},     // the same, the new tone a little sharp
        {392.0, 0.0, 523.25, -20.0, -21.5, -18.5},  // a fourth apart, the old one well under
        {370.0, 0.0, 392.0, -200.0, -300.0, -30.0}, // one tone alone is no dyad
        {370.0, 15.0, 392.0, -200.0, -300.0, -25.0},
    };
    for (const Case& c : kCases)
    {
        const double f = c.newHz * std::exp2(c.newCents / 1200.0);
        const double oldAmp = std::pow(10.0, c.oldDb / 20.0);
        std::vector<float> x(size_t(0.14 * fs));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = double(i) / fs;
            double v = 0.0;
            for (int h = 1; h <= 3; ++h)
                v += (0.5 / h) * (std::sin(2.0 * test::kTestPi * h * f * t + h) +
                                  oldAmp * std::sin(2.0 * test::kTestPi * h * c.oldHz * t + 0.3 * h));
            x[i] = float(v);
        }
        const double db = test::oldFundamentalDb(x, fs, 0.07, 0.07, c.newHz, c.oldHz);
        EXPECT_GT(db, c.lowDb) << c.newHz << " + " << c.oldHz << " at " << c.oldDb << " dB";
        EXPECT_LT(db, c.highDb) << c.newHz << " + " << c.oldHz << " at " << c.oldDb << " dB";
        if (c.oldDb < -100.0 && c.oldHz - c.newHz < 30.0)
        {
            EXPECT_GT(test::toDb(test::toneAmplitude(x, fs, 0.07, 0.07, c.oldHz) /
                                 test::toneAmplitude(x, fs, 0.07, 0.07, c.newHz)),
                      -20.0)
                << "the single-bin reading no longer leaks: this case shows nothing";
        }
    }
    // An old note an octave above the new one is the new one's second partial: no reading, not a small one.
    std::vector<float> tone(size_t(0.14 * fs));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2.0 * test::kTestPi * 392.0 * double(i) / fs));
    EXPECT_TRUE(std::isnan(test::oldFundamentalDb(tone, fs, 0.07, 0.07, 392.0, 784.0)));
}
} // namespace
} // namespace ostria
