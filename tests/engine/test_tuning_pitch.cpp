// Tuned notes sound at their tuning's frequencies, through the whole engine.
#include "BowedNote.h"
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
using test::EngineRig;
namespace midi = test::midi;

std::string readResource(const std::string& name)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/tunings/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TuningTable tableOf(const std::string& scl, const std::string& kbm = "")
{
    std::string error;
    const auto table =
        buildTuning(TuningFiles{readResource(scl), kbm.empty() ? "" : readResource(kbm)}, error);
    EXPECT_TRUE(table.has_value()) << scl << " " << kbm << ": " << error;
    return table.value_or(TuningTable());
}

struct Take
{
    std::vector<float> string; // the bowed string's bridge wave
    int stringIndex = -1;
};

// One note bowed (or plucked) for `seconds` under a tuning, with `events` sent first and `later` after
// 0.3 s.
Take play(const TuningTable* tuning, const EngineParams& p, const std::vector<test::MidiBytes>& events,
          double seconds, const std::vector<test::MidiBytes>& later = {})
{
    EngineRig rig(48000.0, p);
    rig.engine->setTuning(tuning);
    for (const auto& e : events)
        rig.send(e);
    Take t;
    t.stringIndex = rig.player().bowedStringIndex();
    if (t.stringIndex < 0 && rig.player().heldNotes().count() > 0) // plucked
        t.stringIndex = rig.player().heldNotes()[0].string;
    const int k = t.stringIndex < 0 ? 0 : t.stringIndex;
    const int n = int(seconds * rig.rate());
    t.string.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
    {
        if (i == int(0.3 * rig.rate()))
            for (const auto& e : later)
                rig.send(e);
        float l = 0.0f, r = 0.0f;
        rig.engine->renderRange(&l, &r, 1);
        t.string.push_back(rig.player().stringSet().bridgeWave[k]);
    }
    return t;
}

// Cents from `hz` of the held pitch, searched over the whole audio range (an octave or a twelfth off is
// seen as such); a very large number when there is no steady pitch.
double pitchError(const std::vector<float>& x, double from, double to, double hz)
{
    const double found = test::heldPitch(x, 48000.0, from, to).hz;
    return found > 0.0 ? test::centsBetween(found, hz) : 1e9;
}

struct TunedNote
{
    const char* scl;
    const char* kbm;
    int note;
};

TEST(TunedPitch, EveryTuningFilesNotesSoundWithinThreeCents)
{
    const TunedNote cases[] = {
        {"just-major.scl", "just-major-white-keys.kbm", 60}, // 264 Hz, stopped on G
        {"just-major.scl", "just-major-white-keys.kbm", 67}, // 396 Hz: 22 cents above the tempered G4
        {"just-major.scl", "just-major-white-keys.kbm", 69}, // 440 Hz, the open A
        {"just-major.scl", "just-major-white-keys.kbm", 76}, // 660 Hz, the pure fifth: the open E
        {"just-major.scl", "just-major-white-keys.kbm", 83}, // 990 Hz
        {"meantone-quarter-comma.scl", "", 62},              // D4 5 cents above the open D: stopped
        {"meantone-quarter-comma.scl", "", 68},              // G#4, 41 cents below the tempered A4
        {"meantone-quarter-comma.scl", "", 85},
        {"shruti-22.scl", "", 60},               // 330 Hz on the D string
        {"shruti-22.scl", "", 71},               // 45/32 of 330, 92 cents above the open A
        {"shruti-22.scl", "sa-c-sharp.kbm", 60}, // Sa at C#4
        {"shruti-22.scl", "sa-c-sharp.kbm", 73}, // Pa, 3/2 above Sa
        {"shruti-22.scl", "sa-c-sharp.kbm", 89}, // an octave and more above
        {"edo-24.scl", "", 70},                  // a quarter tone above A4
        {"edo-24.scl", "", 57},                  // E flat 4
        {"edo-24.scl", "", 95},                  // B flat 5
    };
    for (const auto& c : cases)
    {
        const TuningTable table = tableOf(c.scl, c.kbm);
        auto p = test::plainBowParams();
        const double hz = table.hz(c.note, p.a4Hz);
        const auto t = play(&table, p, {midi::noteOn(c.note, 100)}, 1.2);
        EXPECT_NEAR(pitchError(t.string, 0.4, 1.2, hz), 0.0, 3.0)
            << c.scl << " " << c.kbm << " note " << c.note << " expected " << hz << " Hz";
    }
}

TEST(TunedPitch, UnmappedKeysPlayNothing)
{
    const TuningTable table = tableOf("just-major.scl", "just-major-white-keys.kbm");
    EngineRig rig(48000.0, test::plainBowParams());
    rig.engine->setTuning(&table);
    rig.send(midi::noteOn(61, 100));
    EXPECT_EQ(rig.player().heldNotes().count(), 0);
    EXPECT_LT(test::rmsDb(rig.render(0.5), 48000.0, 0.0, 0.5), -150.0);
    // The key is still shown as pressed, as a note that finds no string is.
    EXPECT_TRUE(rig.display.isHeld(61));
}

TEST(TunedPitch, GlidesBendsHarmonicsAndPizzicatoFollowTheTuning)
{
    const TuningTable table = tableOf("edo-24.scl");
    const double a4 = 440.0;
    const double q = std::pow(2.0, 1.0 / 24.0); // one quarter tone
    struct Case
    {
        const char* what;
        int articulation;
        std::vector<test::MidiBytes> events, later;
        double hz;
    };
    const std::vector<Case> cases = {
        // Bend range 2: half way up is a semitone, from the tuned pitch.
        {"channel bend", 0, {midi::noteOn(75, 100), midi::pitchBend(4096)}, {}, a4 * std::pow(q, 6.0 + 2.0)},
        // MPE bend range 48: an eighth is six semitones.
        {"MPE bend",
         0,
         {midi::noteOn(75, 100, 2), midi::pitchBend(1024, 2)},
         {},
         a4 * std::pow(q, 6.0 + 12.0)},
        // Legato: the second note glides to its own tuned pitch.
        {"legato glide", 0, {midi::noteOn(70, 100)}, {midi::noteOn(73, 100)}, a4 * std::pow(q, 4.0)},
        // Key 93 sounds an octave above A4: the A string's second harmonic (its key 81 would be a tempered
        // F#5, which has none).
        {"harmonic", 2, {midi::noteOn(93, 100)}, {}, 2.0 * a4},
        {"pizzicato", 1, {midi::noteOn(73, 100)}, {}, a4 * std::pow(q, 4.0)},
    };
    for (const auto& c : cases)
    {
        auto p = test::plainBowParams();
        p.articulation = c.articulation;
        const auto t = play(&table, p, c.events, 1.2, c.later);
        const double from = c.articulation == 1 ? 0.1 : 0.5, to = c.articulation == 1 ? 0.5 : 1.2;
        EXPECT_NEAR(pitchError(t.string, from, to, c.hz), 0.0, 3.0)
            << c.what << ", expected " << c.hz << " Hz";
    }
}

TEST(TunedPitch, TunedPitchesChooseTheirStrings)
{
    // The pitch, not the key, decides the string. In 24-tone equal temperament key 69 + 2k sounds the
    // tempered note 69 + k: key 53 sounds C#4 (only the G string reaches it), key 57 E flat 4 (the D
    // string, first of E, A, D to fit), key 41 G3 (the G string), key 101 C#6 (E); key 27 sounds C3,
    // below the violin: no string.
    const TuningTable table = tableOf("edo-24.scl");
    struct Case
    {
        int note;
        int string; // -1 = none
    } const cases[] = {{53, 0}, {57, 1}, {41, 0}, {27, -1}, {69, 2}, {101, 3}};
    for (const auto& c : cases)
    {
        auto p = test::plainBowParams();
        p.vibratoDepth = 0.0f;
        EngineRig rig(48000.0, p);
        rig.engine->setTuning(&table);
        rig.send(midi::noteOn(c.note, 100));
        const auto& notes = rig.player().heldNotes();
        if (c.string < 0)
            EXPECT_EQ(notes.count(), 0) << c.note;
        else
        {
            ASSERT_EQ(notes.count(), 1) << c.note;
            EXPECT_EQ(notes[0].string, c.string) << c.note;
        }
    }
}

TEST(TunedPitch, WithoutATuningNothingChanges)
{
    // The same note with no table and with a table of 12-tone equal temperament from the same A4: the
    // stopped note's pitch is the same (string choice may differ only at the open strings).
    std::string error;
    std::string scl = "twelve\n 12\n";
    for (int k = 1; k <= 12; ++k)
        scl += " " + std::to_string(100 * k) + ".0\n";
    const auto table = buildTuning(TuningFiles{scl, ""}, error);
    ASSERT_TRUE(table.has_value()) << error;
    auto p = test::plainBowParams();
    const auto plain = play(nullptr, p, {midi::noteOn(72, 100)}, 1.0);
    const auto tuned = play(&*table, p, {midi::noteOn(72, 100)}, 1.0);
    EXPECT_EQ(plain.stringIndex, tuned.stringIndex);
    EXPECT_NEAR(pitchError(tuned.string, 0.4, 1.0, test::equalTempered(72)), 0.0, 3.0);
    EXPECT_NEAR(pitchError(plain.string, 0.4, 1.0, test::equalTempered(72)), 0.0, 3.0);
}
} // namespace
} // namespace ostria
