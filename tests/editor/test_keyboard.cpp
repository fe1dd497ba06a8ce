#include "EditorTestSupport.h"

#include "editor/EditorLayout.h"
#include "editor/RangeKeyboard.h"

namespace ostria::testing
{
namespace
{

// Records the note state's events, as a second listener beside the keyboard's player.
struct NoteLog : juce::MidiKeyboardState::Listener
{
    void handleNoteOn(juce::MidiKeyboardState*, int, int note, float velocity) override
    {
        ons.push_back({note, velocity});
    }
    void handleNoteOff(juce::MidiKeyboardState*, int, int note, float) override { offs.push_back(note); }
    std::vector<std::pair<int, float>> ons;
    std::vector<int> offs;
};

// The keyboard as the editor places it (846 x 78, keys 18.8 wide from C1) over a running processor.
class KeyboardTest : public EditorFixture
{
  protected:
    void SetUp() override
    {
        processor->prepareToPlay(48000.0, 256);
        keyboard = std::make_unique<OnScreen<RangeKeyboard>>(*processor, state);
        keyboard->setSize(layout::keyboard.getWidth(), layout::keyboard.getHeight());
        keyboard->setKeyWidth(layout::keyWidth);
        keyboard->setLowestVisibleKey(24);
        keyboard->show(); // the framework finds keys under the mouse only on screen
    }
    void TearDown() override { keyboard.reset(); }

    // One block of the audio thread: it takes the queued keyboard notes.
    void audioBlock()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }
    juce::uint32 changes() const { return processor->display.noteChangeCount.load(); }

    juce::MidiKeyboardState state;
    std::unique_ptr<OnScreen<RangeKeyboard>> keyboard;
};

TEST_F(KeyboardTest, ClickedKeyReachesTheProcessorAsNoteOnAndOff)
{
    NoteLog log;
    state.addListener(&log);
    const auto key = keyboard->getRectangleForKey(69);
    const float clickY = key.getY() + key.getHeight() * 0.75f;
    Mouse mouse{*keyboard, {}};
    mouse.down({key.getCentreX(), clickY});
    audioBlock();
    EXPECT_TRUE(processor->display.isHeld(69));
    EXPECT_EQ(processor->display.lastNote.load(), 69);

    mouse.up({key.getCentreX(), clickY});
    audioBlock();
    EXPECT_FALSE(processor->display.isHeld(69));
    state.removeListener(&log);

    // Velocity is 0.7 scaled by how far down the key the click was.
    ASSERT_EQ(log.ons.size(), 1u);
    EXPECT_EQ(log.ons[0].first, 69);
    EXPECT_NEAR(log.ons[0].second, 0.7f * 0.75f, 0.02f); // a click three quarters down the key
    EXPECT_EQ(log.offs, std::vector<int>{69});
}

TEST_F(KeyboardTest, FullFifoDropsOnlyWhatDoesNotFit)
{
    // 64 slots hold 63 pending notes (one slot tells full from empty).
    struct Case
    {
        int queued, delivered;
    };
    for (const auto& c : {Case{63, 63}, Case{70, 63}, Case{10, 10}})
    {
        SCOPED_TRACE(c.queued);
        const auto before = changes();
        for (int i = 0; i < c.queued; ++i)
        {
            const int note = 30 + i / 2;
            if (i % 2 == 0)
                state.noteOn(1, note, 0.8f);
            else
                state.noteOff(1, note, 0.0f);
        }
        audioBlock();
        EXPECT_EQ(changes() - before, juce::uint32(c.delivered));
        state.allNotesOff(1);
        audioBlock();
    }
}

TEST_F(KeyboardTest, NotesHeldFromAnySourceRepaintWithinOnePoll)
{
    int repaints = 0;
    countRepaints(*keyboard, repaints);
    keyboard->pollHeldNotes();
    repaints = 0;
    keyboard->pollHeldNotes();
    EXPECT_EQ(repaints, 0);

    // A note from MIDI input: the on-screen note state never saw it.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 72, juce::uint8(100)), 0);
    processor->processBlock(buffer, midi);
    keyboard->pollHeldNotes();
    EXPECT_GE(repaints, 1);
    const int afterNote = repaints;
    keyboard->pollHeldNotes();
    EXPECT_EQ(repaints, afterNote);
}

TEST_F(KeyboardTest, KeysShowRangeKeySwitchesOpenStringsAndHeldNotes)
{
    processor->display.setHeld(64); // E4, held by the processor
    const auto image = render(*keyboard);
    const auto at = [&](int note, float fx, float fy)
    {
        const auto r = keyboard->getRectangleForKey(note);
        return image.getPixelAt(int(r.getX() + fx * r.getWidth()), int(r.getY() + fy * r.getHeight()));
    };
    // Low on a white key, below where a black key would lie, clear of the labels and dots.
    const auto white = at(60, 0.5f, 0.68f);
    EXPECT_GT(white.getBrightness(), 0.9f);
    const auto keySwitch = at(24, 0.5f, 0.68f);
    EXPECT_GT(keySwitch.getRed(), keySwitch.getBlue() + 20); // the amber tint
    EXPECT_LT(at(48, 0.5f, 0.68f).getBrightness(), 0.4f);    // C3, below the violin's range
    const auto held = at(64, 0.5f, 0.68f);
    EXPECT_GT(held.getRed(), held.getGreen() + 60); // red over white
    for (int note : {55, 62, 69, 76})
    {
        const auto r = keyboard->getRectangleForKey(note);
        EXPECT_TRUE(
            sameColour(image.getPixelAt(int(r.getCentreX()), int(r.getBottom() - 16.0f)), 0xffd8a660, 8))
            << note;
    }
    EXPECT_FALSE(sameColour(at(60, 0.5f, 1.0f - 16.0f / 78.0f), 0xffd8a660, 40)); // no dot on C4
}

} // namespace
} // namespace ostria::testing
