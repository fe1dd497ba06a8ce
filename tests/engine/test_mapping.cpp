/*
 * Tests how MIDI input is mapped onto the violin model: which string a note takes, how
 * near-simultaneous notes become chords, how articulations and key switches act, how MPE member
 * channels differ from standard mode, and how held notes and the display mirror are kept. Each
 * test builds an EngineRig, sends MIDI, advances time with skip, and then reads ViolinPlayer state
 * (held notes, left hand, bow) or rig.display. The helpers find a note's slot, string or target
 * frequency by note number.
 */
#include "EngineRender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostria
{
namespace
{
using test::EngineRig;
using test::startupParams;
namespace midi = test::midi;

// String indices from low to high; the chord-sharing test indexes strings::openNote with these
// same values, so the order must match.
constexpr int kG = 0, kD = 1, kA = 2, kE = 3;

// Linear search in arrival order; returns -1 when the note is not held, for example when it fits
// no string or was forgotten.
int slotOf(const ViolinPlayer& p, int note)
{
    for (int i = 0; i < p.heldNotes().count(); ++i)
        if (p.heldNotes()[i].note == note) return i;
    return -1;
}

// A missing note gives -1 rather than indexing heldNotes, so a failed expectation prints -1
// instead of reading a bad slot.
int stringOf(const ViolinPlayer& p, int note)
{
    const int i = slotOf(p, note);
    return i < 0 ? -1 : p.heldNotes()[i].string;
}

// logFreqTarget is a natural log of frequency, so exp gives Hz; A4 on the D string comes out near
// 440.
float targetHz(const ViolinPlayer& p, int string)
{
    return std::exp(p.leftHandState().finger(string).logFreqTarget);
}

// ---- String choice ----------------------------------------------------------------------------------

struct ChoiceCase
{
    int stringChoice; // 0 Auto, 1..4 Sul G..Sul E
    float vibrato;
    int note;
    int channel;
    // One of kG..kE, the string both the held note and the bow must end on.
    int expected;
    const char* why;
};

TEST(StringChoice, SingleNotes)
{
    // Rows that differ in one field show what flips the choice: note 69 on channel 1 stays on open
    // A at vibrato 0.1 but moves to D at 0.3, and on member channel 2 it moves to D even at 0.1.
    const ChoiceCase cases[] = {
        {0, 0.1f, 69, 1, kA, "open A with little vibrato"},
        {0, 0.3f, 69, 1, kD, "open A avoided for vibrato: stopped on D"},
        {0, 0.1f, 69, 2, kD, "an MPE member channel always avoids the open string"},
        {0, 0.3f, 76, 1, kA, "open E avoided"},
        {0, 0.3f, 55, 1, kG, "open G cannot be avoided"},
        {0, 0.1f, 60, 1, kG, "below D only G fits"},
        {0, 0.1f, 64, 1, kD, "lowest fitting among E, A, D"},
        {0, 0.1f, 86, 1, kE, "E is tried first"},
        {0, 0.1f, 104, 1, kE, "top of the E string"},
        {1, 0.3f, 69, 1, kG, "Sul G"},
        {2, 0.3f, 62, 1, kD, "Sul D keeps the open string"},
        {4, 0.1f, 60, 1, kG, "Sul E does not fit: automatic choice"},
    };
    for (const auto& c : cases)
    {
        // A fresh parameter set and rig per row, so no held note or key switch from an earlier row
        // affects the next choice.
        auto p = startupParams();
        p.stringChoice = c.stringChoice;
        p.vibratoDepth = c.vibrato;
        EngineRig rig(48000.0, p);
        rig.send(midi::noteOn(c.note, 100, c.channel));
        EXPECT_EQ(stringOf(rig.player(), c.note), c.expected) << c.why;
        // The note's recorded string and the bow's string are checked separately, since each is
        // held in its own state.
        EXPECT_EQ(rig.player().bowState().string(), c.expected) << c.why;
    }
}

TEST(StringChoice, OpenAvoidanceGivesAStoppedUnisonAtTheOpenPitch)
{
    auto p = startupParams();
    p.vibratoDepth = 0.3f;
    EngineRig rig(48000.0, p);
    rig.send(midi::noteOn(69, 100));
    const auto& c = rig.player().leftHandState().finger(kD);
    // couplingTarget 100 marks a stopped finger; the open-string chord test expects 0, and the
    // harmonics test expects 1.2.
    EXPECT_FLOAT_EQ(c.couplingTarget, 100.0f) << "a firm finger";
    EXPECT_NEAR(targetHz(rig.player(), kD), 440.0f, 0.01f) << "equal-tempered A4 on D";
}

TEST(StringChoice, ANoteOutsideEveryStringIsShownButNotHeld)
{
    EngineRig rig(48000.0);
    // Note 40 lies below the G string's lowest note, 55.
    rig.send(midi::noteOn(40, 100));
    EXPECT_EQ(rig.player().heldNotes().count(), 0);
    EXPECT_TRUE(rig.display.isHeld(40));
    // A bow target level of 0 shows that nothing is bowed even though the display marks the key as
    // held.
    EXPECT_EQ(rig.player().bowState().targetLevel(), 0.0f);
    rig.send(midi::noteOff(40));
    EXPECT_FALSE(rig.display.isHeld(40));
}

TEST(StringChoice, NearbyLegatoNoteStaysOnTheCurrentString)
{
    EngineRig rig(48000.0);
    rig.send(midi::noteOn(71, 100)); // B4: on A (E does not fit)
    ASSERT_EQ(stringOf(rig.player(), 71), kA);
    // 0.2 s keeps the two notes well outside the chord window, so the second note is handled as
    // legato.
    rig.skip(0.2);
    rig.send(midi::noteOn(78, 100)); // F#5 fits E, but the glide keeps it on A
    EXPECT_EQ(stringOf(rig.player(), 78), kA);
    EXPECT_GT(rig.player().leftHandState().finger(kA).glideRate, 0.0f) << "legato with glide";
    EXPECT_TRUE(rig.player().bowState().isLegato());
}

TEST(StringChoice, LegatoGlideTakesAThirdOfTheGlideTimeAndArrives)
{
    // "glide" 116 ms: the pitch moves with a time constant of 116 / 3 ms and then lands on the target
    // exactly (a glide that never ends would also keep the intonation correction off).
    EngineRig rig(96000.0);
    const ViolinPlayer& p = rig.player();
    rig.send(midi::noteOn(72, 100));
    rig.skip(0.3);
    const double from = p.leftHandState().finger(kA).logFreq;
    rig.send(midi::noteOn(74, 100));
    ASSERT_EQ(stringOf(p, 74), kA);
    const double to = p.leftHandState().finger(kA).logFreqTarget;
    // At 96 kHz, after one time constant (116 / 3 ≈ 38.7 ms) a first-order approach has covered 1
    // − e^−1 ≈ 0.632 of the interval, checked to within 0.03.
    rig.skip(0.116 / 3.0);
    EXPECT_NEAR((p.leftHandState().finger(kA).logFreq - from) / (to - from), 1.0 - std::exp(-1.0), 0.03);
    // After 0.5 s, about 13 time constants, the glide must have stopped and logFreq must equal the
    // target exactly; EXPECT_EQ rather than EXPECT_NEAR checks that it lands on the target.
    rig.skip(0.5);
    EXPECT_EQ(p.leftHandState().finger(kA).glideRate, 0.0f) << "the glide has ended";
    EXPECT_EQ(p.leftHandState().finger(kA).logFreq, to);
}

// ---- Chords -----------------------------------------------------------------------------------------

TEST(Chords, ReassignedFromTheTopAndTheTwoHighestSoundAfter90ms)
{
    // The three notes arrive 10 ms apart, close enough to be grouped as one chord.
    EngineRig rig(48000.0);
    rig.send(midi::noteOn(60, 100));
    rig.skip(0.01);
    rig.send(midi::noteOn(64, 100));
    rig.skip(0.01);
    rig.send(midi::noteOn(71, 100));
    const ViolinPlayer& p = rig.player();
    EXPECT_EQ(stringOf(p, 71), kA) << "the top note takes the highest string it fits";
    EXPECT_EQ(stringOf(p, 64), kD);
    EXPECT_EQ(stringOf(p, 60), kG);
    EXPECT_TRUE(p.heldNotes().chordPending());

    // The chord is resolved between 80 and 100 ms after the last note; after that, only the two
    // highest notes stay sounding.
    rig.skip(0.08);
    EXPECT_TRUE(p.heldNotes().chordPending()) << "not yet decided at 80 ms";
    rig.skip(0.02);
    EXPECT_FALSE(p.heldNotes().chordPending());
    EXPECT_FALSE(p.heldNotes()[slotOf(p, 60)].sounding);
    EXPECT_TRUE(p.heldNotes()[slotOf(p, 64)].sounding);
    EXPECT_TRUE(p.heldNotes()[slotOf(p, 71)].sounding);
    EXPECT_TRUE(p.isStringActive(kD) && p.isStringActive(kA) && !p.isStringActive(kG));
}

TEST(Chords, OpenStringsOfAChordSpreadOverTheTopStrings)
{
    EngineRig rig(48000.0);
    // With no skip between them, all three notes arrive at the same sample.
    for (int n : {62, 69, 76})
        rig.send(midi::noteOn(n, 100)); // the same instant
    EXPECT_EQ(stringOf(rig.player(), 76), kE);
    EXPECT_EQ(stringOf(rig.player(), 69), kA);
    EXPECT_EQ(stringOf(rig.player(), 62), kD);
    for (int k : {kD, kA, kE})
        EXPECT_FLOAT_EQ(rig.player().leftHandState().finger(k).couplingTarget, 0.0f)
            << "open strings, no finger";
}

TEST(Chords, NotesFurtherApartThan30msAreLegatoNotChords)
{
    EngineRig rig(48000.0);
    rig.send(midi::noteOn(60, 100));
    // A 50 ms gap is past the chord window, so the second note takes the bow from the first
    // instead of joining it.
    rig.skip(0.05);
    rig.send(midi::noteOn(64, 100));
    const ViolinPlayer& p = rig.player();
    EXPECT_FALSE(p.heldNotes()[slotOf(p, 60)].sounding);
    EXPECT_TRUE(p.heldNotes()[slotOf(p, 64)].sounding);
    EXPECT_FALSE(p.heldNotes().chordPending());
}

// A chord note that finds every string taken shares one: a note the A or E string can play goes to the
// upper pair, any other to the lower pair, and one outside every string gets none.
TEST(Chords, ANoteWithEveryStringTakenSharesTheUpperOrLowerPair)
{
    // Drives NoteTracker directly, with no engine, and fills all four strings with their open
    // notes so that every string is taken.
    NoteTracker t;
    for (int k = 0; k < 4; ++k)
    {
        HeldNote held;
        held.note = held.pitchNote = strings::openNote[k];
        held.string = k;
        t.add(held);
    }
    const struct
    {
        int note, expected;
    } cases[] = {{54, -1}, {55, kG}, {62, kD}, {68, kD},  {69, kA},
                 {75, kA}, {76, kE}, {81, kE}, {104, kE}, {105, -1}};
    for (const auto& c : cases)
    {
        StringRequest r;
        r.note = c.note;
        r.inChord = true;
        EXPECT_EQ(t.chooseString(r, 0.01), c.expected) << c.note;
    }
}

// ---- Articulations and key switches -----------------------------------------------------------------

TEST(Articulation, HarmonicsPickTheLowestNaturalHarmonic)
{
    auto p = startupParams();
    // Articulation 2 is the harmonics mode the test name refers to.
    p.articulation = 2;
    EngineRig rig(48000.0, p);
    rig.send(midi::noteOn(88, 100)); // E6: octave harmonic of E
    const ViolinPlayer& pl = rig.player();
    const int i = slotOf(pl, 88);
    ASSERT_GE(i, 0);
    EXPECT_EQ(pl.heldNotes()[i].string, kE);
    EXPECT_EQ(pl.heldNotes()[i].harmonic, 2);
    // E6 is an octave above the open E; with the E string at 660 Hz, harmonic 2 targets 1320 Hz.
    EXPECT_NEAR(targetHz(pl, kE), 2.0f * 660.0f, 0.05f);
    EXPECT_FLOAT_EQ(pl.leftHandState().finger(kE).couplingTarget, 1.2f) << "a light touch";
    rig.send(midi::noteOff(88));

    rig.skip(0.2);
    rig.send(midi::noteOn(70, 100)); // B-flat 4: no harmonic within 20 cents
    const int j = slotOf(pl, 70);
    ASSERT_GE(j, 0);
    EXPECT_EQ(pl.heldNotes()[j].harmonic, 0);
    // The finger is looked up on whichever string the stopped note was given, because the test
    // does not fix that string.
    EXPECT_FLOAT_EQ(pl.leftHandState().finger(pl.heldNotes()[j].string).couplingTarget, 100.0f)
        << "played stopped";
}

TEST(Articulation, KeySwitchesPersistUntilChangedAndSurviveReset)
{
    EngineRig rig(48000.0);
    ViolinPlayer& p = rig.player();
    // Notes 25 and 24 act as key switches; they set the articulation and are never entered as held
    // notes.
    rig.send(midi::noteOn(25, 100)); // Pizzicato
    rig.send(midi::noteOff(25));
    EXPECT_EQ(p.heldNotes().count(), 0) << "a key switch is not a note";
    rig.send(midi::noteOn(72, 100));
    int i = slotOf(p, 72);
    ASSERT_GE(i, 0);
    EXPECT_FALSE(p.heldNotes()[i].sounding) << "plucked, not bowed";
    // The pluck amplitude is read from the string that the note was assigned.
    EXPECT_GT(p.stringControl(p.heldNotes()[i].string).pluckAmp, 0.0f);
    EXPECT_EQ(p.bowState().targetLevel(), 0.0f);
    rig.send(midi::noteOff(72));

    // The reset followed by reapplying the start-up parameters shows that the key-switched
    // articulation outlives both.
    rig.engine->reset();
    rig.apply(startupParams());
    rig.send(midi::noteOn(74, 100));
    i = slotOf(p, 74);
    ASSERT_GE(i, 0);
    EXPECT_FALSE(p.heldNotes()[i].sounding) << "still pizzicato after reset";
    rig.send(midi::noteOff(74));

    rig.send(midi::noteOn(24, 100)); // Arco
    rig.send(midi::noteOn(76, 100));
    i = slotOf(p, 76);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(p.heldNotes()[i].sounding);
    EXPECT_GT(p.bowState().targetLevel(), 0.0f);
}

TEST(Articulation, PizzicatoRingsAndDecaysWithoutTheBow)
{
    auto p = startupParams();
    p.articulation = 1;
    // Reverb is off, so the late window measures the string's own decay rather than a reverb tail.
    p.reverbMix = 0.0f;
    EngineRig rig(48000.0, p);
    rig.send(midi::noteOn(69, 110));
    // early covers 0–0.2 s and late covers 1.2–1.4 s; late below 0.3 × early means at least about
    // 10.5 dB of decay.
    const auto early = rig.render(0.2);
    rig.skip(1.0);
    const auto late = rig.render(0.2);
    // Root mean square of a block; it assumes the block is not empty.
    auto rms = [](const std::vector<float>& x)
    {
        double s = 0;
        for (float v : x)
            s += double(v) * v;
        return std::sqrt(s / double(x.size()));
    };
    EXPECT_GT(rms(early), 1e-3);
    EXPECT_LT(rms(late), 0.3 * rms(early));
    EXPECT_EQ(rig.player().bowState().level(), 0.0f);
}

// ---- Channels ---------------------------------------------------------------------------------------

TEST(Channels, MpeMemberChannelsAreOwnedPerNote)
{
    EngineRig rig(48000.0); // MPE mode
    ViolinPlayer& p = rig.player();
    rig.send(midi::noteOn(72, 100, 2));
    const int i = slotOf(p, 72);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(p.heldNotes()[i].isMpe);
    EXPECT_EQ(p.heldNotes()[i].levelJitter, 0.0f);
    EXPECT_EQ(p.heldNotes()[i].contactJitter, 0.0f);

    // A bend of 4096 out of 8192 is stored normalised as 0.5, not in semitones.
    rig.send(midi::pitchBend(4096, 2));
    EXPECT_NEAR(p.heldNotes()[i].bend, 0.5f, 1e-4f);
    EXPECT_TRUE(p.heldNotes()[i].ownPitch) << "its own bend stops its vibrato";
    EXPECT_EQ(p.controllers().pitchBend, 0.0f) << "the instrument is not bent";

    rig.send(midi::channelPressure(100, 2));
    EXPECT_TRUE(p.heldNotes()[i].hasPressure);
    EXPECT_NEAR(p.heldNotes()[i].pressure, 100.0f / 127.0f, 1e-6f);
    EXPECT_EQ(p.controllers().aftertouch, 0.0f);

    rig.send(midi::cc(74, 127, 2));
    EXPECT_TRUE(p.heldNotes()[i].hasTimbre);
    EXPECT_FLOAT_EQ(p.heldNotes()[i].timbre, 1.0f);

    // Another channel's messages do not touch this note; a note-off on the same note from a different
    // member channel does not release it.
    rig.send(midi::pitchBend(-8192, 3));
    EXPECT_NEAR(p.heldNotes()[i].bend, 0.5f, 1e-4f);
    rig.send(midi::noteOff(72, 0, 3));
    // The slot index is unchanged, so the note from channel 3 neither released nor moved the held
    // note.
    EXPECT_EQ(slotOf(p, 72), i);
    rig.send(midi::noteOff(72, 0, 2));
    EXPECT_EQ(slotOf(p, 72), -1);
}

TEST(Channels, StandardModeTreatsEveryChannelAsChannelOne)
{
    // The third constructor argument selects standard mode instead of MPE.
    EngineRig rig(48000.0, startupParams(), true);
    ViolinPlayer& p = rig.player();
    rig.send(midi::noteOn(72, 100, 5));
    const int i = slotOf(p, 72);
    ASSERT_GE(i, 0);
    EXPECT_FALSE(p.heldNotes()[i].isMpe);
    rig.send(midi::pitchBend(8191, 5));
    // 8191 is the largest positive bend, giving 8191/8192.
    EXPECT_NEAR(p.controllers().pitchBend, 8191.0f / 8192.0f, 1e-6f) << "bends the whole instrument";
    // Display slot 1 mirrors the instrument-wide bend.
    EXPECT_NEAR(rig.display.wheelDisplay[1].load(), 8191.0f / 8192.0f, 1e-6f);
    EXPECT_EQ(p.heldNotes()[i].bend, 0.0f);
    // Pressure on channel 7 still reaches the shared aftertouch, because every channel is treated
    // as one.
    rig.send(midi::channelPressure(90, 7));
    EXPECT_NEAR(p.controllers().aftertouch, 90.0f / 127.0f, 1e-6f);
}

// ---- Held notes and display --------------------------------------------------------------------------

TEST(HeldNotes, SixteenAtMostTheOldestIsForgotten)
{
    EngineRig rig(48000.0);
    ViolinPlayer& p = rig.player();
    for (int n = 60; n < 77; ++n) // 17 notes, 20 ms apart (legato)
    {
        rig.send(midi::noteOn(n, 90));
        rig.skip(0.02);
    }
    // The list holds at most 16 notes; the 17th arrival drops the oldest, note 60.
    EXPECT_EQ(p.heldNotes().count(), 16);
    EXPECT_EQ(slotOf(p, 60), -1) << "the oldest went";
    EXPECT_EQ(p.heldNotes()[0].note, 61) << "arrival order kept";
    EXPECT_EQ(p.heldNotes()[15].note, 76);
    // A note-off for a forgotten note matches no slot and changes nothing.
    rig.send(midi::noteOff(60)); // finds nothing
    EXPECT_EQ(p.heldNotes().count(), 16);
    EXPECT_FALSE(rig.display.isHeld(60));

    // Releasing the sounding note passes the bow to the newest remaining one.
    rig.send(midi::noteOff(76));
    EXPECT_EQ(p.heldNotes().count(), 15);
    // After 76 is removed, note 75 sits in slot 14 as the newest remaining note and takes the bow.
    EXPECT_TRUE(p.heldNotes()[14].sounding);
    EXPECT_EQ(p.heldNotes().lastPlayed(), 75);
}

TEST(HeldNotes, RepeatedNoteReplacesItsSlot)
{
    EngineRig rig(48000.0);
    rig.send(midi::noteOn(72, 90));
    rig.skip(0.1);
    // Repeating note 72 100 ms later reuses its slot instead of adding a second entry.
    rig.send(midi::noteOn(72, 90));
    EXPECT_EQ(rig.player().heldNotes().count(), 1);
}

TEST(HeldNotes, DisplayBitsCountAndAllNotesOff)
{
    EngineRig rig(48000.0);
    // Read before the notes, because each note-on raises the counter by one.
    const uint32_t before = rig.display.noteChangeCount.load();
    rig.send(midi::noteOn(72, 90));
    rig.send(midi::noteOn(79, 90));
    EXPECT_TRUE(rig.display.isHeld(72));
    EXPECT_TRUE(rig.display.isHeld(79));
    EXPECT_EQ(rig.display.lastNote.load(), 79);
    EXPECT_EQ(rig.display.noteChangeCount.load(), before + 2);
    // CC 123 (all notes off) clears the display bits, the held notes, the bow target and the armed
    // vibrato together.
    rig.send(midi::cc(123, 0));
    EXPECT_FALSE(rig.display.isHeld(72));
    EXPECT_FALSE(rig.display.isHeld(79));
    EXPECT_EQ(rig.player().heldNotes().count(), 0);
    EXPECT_EQ(rig.player().bowState().targetLevel(), 0.0f);
    EXPECT_FALSE(rig.player().leftHandState().vibratoIsArmed());
}

TEST(HeldNotes, MalformedDataBytesStayWithinSevenBits)
{
    EngineRig rig(48000.0);
    // Both data bytes are masked to 7 bits: 200 & 0x7F = 72 and 255 & 0x7F = 127.
    rig.engine->handleMidi(0x90, 0xC8, 0xFF); // note 200 does not exist: read as 72, velocity 127
    EXPECT_TRUE(rig.display.isHeld(72));
    rig.engine->handleMidi(0x45, 0x12, 0x34); // a data byte where a status belongs
    rig.engine->handleMidi(0xF8, 0x00, 0x00); // clock
    // Neither of the two messages above adds or removes a held note.
    EXPECT_EQ(rig.player().heldNotes().count(), 1);
}
} // namespace
} // namespace ostria
