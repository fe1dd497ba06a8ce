// The processor's tuning: loading, refusing, and carrying it in the saved state.
#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ostria
{
namespace
{
// Reads a tuning file shipped under the source tree's resources/tunings as one string; no error is
// reported if the file is missing.
std::string resource(const char* name)
{
    return juce::File(QV_SOURCE_DIR)
        .getChildFile("resources/tunings")
        .getChildFile(name)
        .loadFileAsString()
        .toStdString();
}

struct TuningState : ::testing::Test
{
    test::ProcessorHarness h;

    // Every test starts with a harness that is already prepared.
    TuningState() { h.prepare(); }

    // The pitch the engine gives a note on channel 1, Hz (0 if the note is not held).
    double playedHz(int note)
    {
        // The note-on and the note-off each go in their own one-block render, and the pitch is
        // read between them; the note-off leaves the player free for the next call.
        h.render(1, 64,
                 [note](int, juce::MidiBuffer& m)
                 { m.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0); });
        const ViolinPlayer& player = h.processor.getEngine()->getPlayer();
        double hz = 0.0;
        for (int i = 0; i < player.heldNotes().count(); ++i)
            if (player.heldNotes()[i].note == note)
                hz = std::exp(player.leftHandState().finger(player.heldNotes()[i].string).logFreqTarget);
        h.render(1, 64,
                 [note](int, juce::MidiBuffer& m) { m.addEvent(juce::MidiMessage::noteOff(1, note), 0); });
        return hz;
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        h.processor.getStateInformation(blob);
        return blob;
    }
};

double cents(double hz, double reference)
{
    // Converts a frequency ratio to cents, so 880 against 440 gives 1200 and equal pitches give 0.
    return 1200.0 * std::log2(hz / reference);
}

TEST_F(TuningState, ALoadedTuningPlaysFromTheNextBlockAndAClearedOneStops)
{
    // Note 72 is three semitones above 69 at 440 Hz, which puts it at about 523.25 Hz in equal
    // temperament.
    const double et = 440.0 * std::pow(2.0, 3.0 / 12.0);
    EXPECT_NEAR(cents(playedHz(72), et), 0.0, 0.01);
    ASSERT_EQ(
        h.processor.tuning.load({resource("just-major.scl"), resource("just-major-white-keys.kbm")}, "Just"),
        "");
    EXPECT_NEAR(cents(playedHz(72), 528.0), 0.0, 0.01);
    // The mapping leaves 73 without a pitch, so no note is held and playedHz returns 0.
    EXPECT_EQ(playedHz(73), 0.0); // unmapped
    h.processor.tuning.clear();
    EXPECT_NEAR(cents(playedHz(72), et), 0.0, 0.01);
}

TEST_F(TuningState, AMalformedFileIsRefusedAndTheOldTuningStays)
{
    ASSERT_EQ(h.processor.tuning.load({resource("edo-24.scl"), ""}, "24"), "");
    // Every refused load returns its reason as text; the scale error names the line that failed.
    EXPECT_EQ(h.processor.tuning.load({"desc\n 2\n 100.0\n oops\n", ""}, "bad"),
              "scale: line 4: \"oops\" is not a ratio or a number of cents");
    EXPECT_EQ(h.processor.tuning.load({resource("edo-24.scl"), "0\n0\n127\n60\n69\n"}, "bad"),
              "keyboard mapping: line 6: the reference frequency is missing");
    EXPECT_EQ(h.processor.tuning.load({std::string("desc\n 1\n 2/1\n") + std::string(1, '\0'), ""}, "bad"),
              "not a text file (it holds a zero byte)");
    // All three refusals left the last good tuning in place, name included.
    EXPECT_EQ(h.processor.tuning.name(), "24");
    // In 24 steps to the octave, note 70 is one step above 69, which is 50 cents above 440 Hz.
    EXPECT_NEAR(cents(playedHz(70), 440.0), 50.0, 0.01);
}

TEST_F(TuningState, TheStateCarriesTheFilesTextAndAStateWithoutOneIsEqualTemperament)
{
    // Latin-1 in a comment, CR LF line ends and the mapping's own reference: all come back.
    const std::string scl = "! shruti \xe9t\xe9\r\n" + resource("shruti-22.scl");
    const std::string kbm = resource("sa-c-sharp.kbm");
    ASSERT_EQ(h.processor.tuning.load({scl, kbm}, "Shruti"), "");
    const double sa = playedHz(60);
    // 277.18 Hz is 440 times 2 to the power of -8/12, the equal-tempered C sharp below middle C.
    EXPECT_NEAR(cents(sa, 277.182631), 0.0, 0.01);
    const auto withTuning = save();
    h.processor.tuning.clear();
    const auto without = save();

    // A second, fresh processor shows that the saved state alone carries the tuning files, with no
    // help from the first one.
    test::ProcessorHarness other;
    other.prepare();
    ASSERT_TRUE(other.processor.restoreState(withTuning.getData(), int(withTuning.getSize())));
    const auto saved = other.processor.tuning.saved();
    EXPECT_TRUE(saved.active);
    EXPECT_EQ(saved.name, "Shruti");
    EXPECT_EQ(saved.files.kbm, kbm);
    // The Latin-1 bytes in the comment come back as UTF-8, while the CR LF line ends stay as they
    // were.
    EXPECT_EQ(saved.files.scl, "! shruti \xc3\xa9t\xc3\xa9\r\n" + resource("shruti-22.scl"));

    ASSERT_TRUE(h.processor.restoreState(withTuning.getData(), int(withTuning.getSize())));
    EXPECT_NEAR(cents(playedHz(60), sa), 0.0, 0.01);
    ASSERT_TRUE(h.processor.restoreState(without.getData(), int(without.getSize())));
    EXPECT_FALSE(h.processor.tuning.saved().active);
    // Note 60 is nine semitones below 440 Hz, about 261.63 Hz: a state without a tuning clears the
    // one loaded before.
    EXPECT_NEAR(cents(playedHz(60), 440.0 * std::pow(2.0, -9.0 / 12.0)), 0.0, 0.01);

    // A blob that is no state changes nothing, the tuning included.
    ASSERT_TRUE(h.processor.restoreState(withTuning.getData(), int(withTuning.getSize())));
    const char junk[] = "not a state";
    // sizeof counts the string's zero byte, so the whole array is passed in.
    EXPECT_FALSE(h.processor.restoreState(junk, int(sizeof junk)));
    EXPECT_EQ(h.processor.tuning.name(), "Shruti");
}

TEST_F(TuningState, TheTuningIsAChildThatLeavesTheParametersAlone)
{
    // What a build without tunings reads of the state: the root's attributes and its PARAM children.
    // The tuning adds one child of another tag, and nothing else changes.
    h.set("vibrato", 0.25f);
    const auto before = save();
    ASSERT_EQ(h.processor.tuning.load({resource("edo-24.scl"), ""}, "24"), "");
    const auto after = save();
    const auto a = juce::AudioProcessor::getXmlFromBinary(before.getData(), int(before.getSize()));
    auto b = juce::AudioProcessor::getXmlFromBinary(after.getData(), int(after.getSize()));
    ASSERT_NE(b->getChildByName("TUNING"), nullptr);
    EXPECT_EQ(b->getChildByName("TUNING")->getNumAttributes(), 3);
    b->removeChildElement(b->getChildByName("TUNING"), true);
    // Passing false makes the order of attributes count, so the parameters must be saved exactly
    // as they were before the tuning was loaded.
    EXPECT_TRUE(a->isEquivalentTo(b.get(), false));

    // A state whose tuning cannot be read restores everything else, in equal temperament.
    auto damaged = juce::AudioProcessor::getXmlFromBinary(after.getData(), int(after.getSize()));
    damaged->getChildByName("TUNING")->setAttribute("scl", "no scale");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*damaged, blob);
    // Moving vibrato away from its saved value before the restore shows that the parameters were
    // really applied.
    h.set("vibrato", 0.5f);
    ASSERT_TRUE(h.processor.restoreState(blob.getData(), int(blob.getSize())));
    EXPECT_FALSE(h.processor.tuning.saved().active);
    EXPECT_FLOAT_EQ(h.get("vibrato"), 0.25f);
    // The tuning never leaks into the parameter tree, so the next save has exactly one.
    ASSERT_EQ(h.processor.tuning.load({resource("edo-24.scl"), ""}, "24"), "");
    const auto again = save();
    ASSERT_TRUE(h.processor.restoreState(again.getData(), int(again.getSize())));
    // A save, then a restore, then another save: a TUNING child would be counted twice if the
    // restore also put it into the parameter tree.
    const auto twice = save();
    const auto x = juce::AudioProcessor::getXmlFromBinary(twice.getData(), int(twice.getSize()));
    int count = 0;
    for (auto* child : x->getChildIterator())
        count += child->hasTagName("TUNING") ? 1 : 0;
    EXPECT_EQ(count, 1);
}
TEST_F(TuningState, AMidiTuningChangeTakesEffectAtTheSampleOfItsMessage)
{
    const auto heldHz = [this](int note)
    {
        const ViolinPlayer& player = h.processor.getEngine()->getPlayer();
        for (int i = 0; i < player.heldNotes().count(); ++i)
            if (player.heldNotes()[i].note == note)
                return player.heldNotes()[i].tunedHz > 0.0 ? player.heldNotes()[i].tunedHz
                                                           : 440.0 * std::pow(2.0, (note - 69) / 12.0);
        return 0.0;
    };
    // Keys 64 and 65 to semitone 62 plus half a semitone (D4 + 50 cents), at sample 100 of the block.
    const uint8_t change[] = {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 64, 62, 0x40, 0x00, 65, 62, 0x40, 0x00};
    // 62 plus half a semitone is 6.5 semitones below 69, about 302.27 Hz.
    const double changed = 440.0 * std::pow(2.0, -6.5 / 12.0);
    h.render(1, 512,
             [&](int, juce::MidiBuffer& m)
             {
                 // One sample before the change, so key 64 keeps its equal-tempered pitch.
                 m.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), 99);
                 m.addEvent(juce::MidiMessage::createSysExMessage(change, int(sizeof change)), 100);
                 // It shares the change's sample and is added after it, so it must already sound
                 // at the new pitch.
                 m.addEvent(juce::MidiMessage::noteOn(1, 65, 0.8f), 100);
             });
    EXPECT_NEAR(cents(heldHz(64), 440.0 * std::pow(2.0, -5.0 / 12.0)), 0.0, 0.01) << "a sample early";
    EXPECT_NEAR(cents(heldHz(65), changed), 0.0, 0.01) << "at its sample";
    EXPECT_NEAR(cents(playedHz(64), changed), 0.0, 0.01) << "the next block";

    // A malformed change is ignored: one data byte with its top bit set.
    uint8_t bad[sizeof change];
    std::copy(change, change + sizeof change, bad);
    // Besides setting the top bit, the keys move to 66 and 67, so a change that was wrongly
    // accepted would show on 67.
    bad[8] = 0x90;
    bad[6] = 66;
    bad[10] = 67;
    h.render(1, 64,
             [&](int, juce::MidiBuffer& m)
             { m.addEvent(juce::MidiMessage::createSysExMessage(bad, int(sizeof bad)), 0); });
    EXPECT_NEAR(cents(playedHz(67), 440.0 * std::pow(2.0, -2.0 / 12.0)), 0.0, 0.01);

    // Loading a tuning replaces the changes; the changes build on a loaded tuning.
    ASSERT_EQ(h.processor.tuning.load({resource("edo-24.scl"), ""}, "24"), "");
    // Loading a tuning drops the earlier change: in 24 steps note 65 is four steps, or 200 cents,
    // below 440 Hz.
    EXPECT_NEAR(cents(playedHz(65), 440.0 * std::pow(2.0, -2.0 / 12.0)), 0.0, 0.01);
    h.render(1, 64,
             [&](int, juce::MidiBuffer& m)
             { m.addEvent(juce::MidiMessage::createSysExMessage(change, int(sizeof change)), 0); });
    EXPECT_NEAR(cents(playedHz(65), changed), 0.0, 0.01);
    // Key 71 is not in the change, so it stays two 24-step steps, 100 cents, above 440 Hz.
    EXPECT_NEAR(cents(playedHz(71), 440.0 * std::pow(2.0, 1.0 / 12.0)), 0.0, 0.01);
}
TEST_F(TuningState, TuningChangesAndTunedNotesAllocateNothingInABlock)
{
    // A bulk dump putting every key a quarter tone up, and single-note changes, among notes.
    std::vector<uint8_t> dump = {0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00};
    // Pads the header with spaces to 22 bytes; three bytes per key follow, then a check byte and
    // the end byte, 408 bytes in all.
    dump.resize(22, uint8_t(' '));
    for (int k = 0; k < 128; ++k)
        dump.insert(dump.end(), {uint8_t(k), 0x20, 0x00});
    uint8_t sum = 0;
    for (size_t i = 1; i < dump.size(); ++i)
        sum ^= dump[i];
    dump.insert(dump.end(), {uint8_t(sum & 0x7F), 0xF7});
    const uint8_t single[] = {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 72, 71, 0x10, 0x00, 0xF7};
    ASSERT_EQ(h.processor.tuning.load({resource("shruti-22.scl"), ""}, "Shruti"), "");

    juce::AudioBuffer<float> buffer(2, 512);
    std::vector<juce::MidiBuffer> blocks(8);
    for (int b = 0; b < 8; ++b)
    {
        auto& m = blocks[size_t(b)];
        m.ensureSize(2048);
        m.addEvent(juce::MidiMessage::noteOn(1, 60 + b, 0.8f), 10);
        // The dump's sample moves by one each block, so it does not land in the same place every
        // time.
        m.addEvent(dump.data(), int(dump.size()), 100 + b);
        m.addEvent(single, int(sizeof single), 200);
        m.addEvent(juce::MidiMessage::noteOn(1, 72, 0.8f), 300);
        m.addEvent(juce::MidiMessage::noteOff(1, 72), 400);
    }
    for (int b = 0; b < 8; ++b)
    {
        if (b == 4)
        {
            // A second tuning is loaded between blocks, outside the counted scope, so the blocks
            // after it also play a newly loaded tuning.
            ASSERT_EQ(h.processor.tuning.load({resource("edo-24.scl"), ""}, "24"), "");
        }
        size_t allocations = 0;
        {
            // Only processBlock runs inside the counting scope; the MIDI was built beforehand.
            test::ScopedAllocationCount count;
            h.processor.processBlock(buffer, blocks[size_t(b)]);
            allocations = count.count();
        }
        EXPECT_EQ(allocations, 0u) << "block " << b;
    }
}

} // namespace
} // namespace ostria
