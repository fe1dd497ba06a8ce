#include "ComputerKeyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace ostria
{
namespace
{

// A computer keyboard whose keys, modifiers and clock are worked by the test, recording what reaches the
// note state.
struct Keys : ::testing::Test, juce::MidiKeyboardState::Listener
{
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
    };

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::MidiKeyboardState state;
    ComputerKeyboard keys{state};
    std::set<int> down;
    juce::ModifierKeys modifiers;
    double clockMs = 1000.0;
    std::vector<Event> events;

    Keys()
    {
        state.addListener(this);
        keys.isKeyDown = [this](int c) { return down.count(c) > 0; };
        keys.currentModifiers = [this] { return modifiers; };
        keys.nowMs = [this] { return clockMs; };
    }
    ~Keys() override { state.removeListener(this); }

    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back({true, channel, note, velocity});
    }
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back({false, channel, note, velocity});
    }

    bool press(char c)
    {
        down.insert(c);
        return keys.keyStateChanged();
    }
    // A key let go for good: it stays up past the repeat window.
    bool release(char c)
    {
        const bool changed = letGo(c);
        wait(ComputerKeyboard::repeatWindowMs);
        return changed;
    }
    bool letGo(char c)
    {
        down.erase(c);
        return keys.keyStateChanged();
    }
    void wait(double ms)
    {
        clockMs += ms;
        keys.stopReleasedNotes();
    }
    ComputerKeyboard::Press type(char c, juce::ModifierKeys mods = {})
    {
        return keys.keyPressed(juce::KeyPress(c, mods, c));
    }
    std::vector<int> notesOn() const
    {
        std::vector<int> notes;
        for (auto& e : events)
            if (e.on) notes.push_back(e.note);
        return notes;
    }
    std::vector<int> notesOff() const
    {
        std::vector<int> notes;
        for (auto& e : events)
            if (!e.on) notes.push_back(e.note);
        return notes;
    }
};

TEST_F(Keys, EveryNoteKeyPlaysItsSemitoneFromMiddleC)
{
    const std::string row = "awsedftgyhujkolp;'";
    for (size_t i = 0; i < row.size(); ++i)
    {
        events.clear();
        EXPECT_TRUE(press(row[i]));
        EXPECT_TRUE(release(row[i]));
        ASSERT_EQ(events.size(), 2u) << row[i];
        EXPECT_EQ(events[0].note, 60 + int(i)) << row[i];
        EXPECT_EQ(events[0].channel, 1);
        EXPECT_FLOAT_EQ(events[0].velocity, 100.0f / 127.0f);
        EXPECT_FALSE(events[1].on);
        EXPECT_EQ(events[1].note, 60 + int(i));
    }
    EXPECT_FALSE(keys.keyStateChanged()) << "nothing moved, nothing changes";
}

TEST_F(Keys, OctaveLimits)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(type('x'), ComputerKeyboard::Press::settingChanged);
    EXPECT_EQ(keys.octave(), 9);
    press('a');
    press('g'); // offset 7: 127, the top note
    press('y'); // offset 8: beyond MIDI, silent
    EXPECT_EQ(notesOn(), (std::vector<int>{120, 127}));
    EXPECT_EQ(keys.heldNote(8), -1);
    release('y');
    EXPECT_EQ(notesOff(), std::vector<int>{});

    for (int i = 0; i < 12; ++i)
        type('Z'); // shift does not matter
    EXPECT_EQ(keys.octave(), 0);
    events.clear();
    for (const char key : {'a', 'g', 'y'})
        release(key);
    press('a');
    EXPECT_EQ(notesOn(), std::vector<int>{12});
}

TEST_F(Keys, VelocityKeysStepThroughTheTableAndStopAtItsEnds)
{
    const std::vector<std::pair<char, int>> steps = {{'v', 127}, {'v', 127}, {'c', 100}, {'c', 80}, {'c', 60},
                                                     {'c', 40},  {'c', 20},  {'c', 1},   {'c', 1}};
    for (auto [key, velocity] : steps)
    {
        EXPECT_EQ(type(key), ComputerKeyboard::Press::settingChanged);
        EXPECT_EQ(keys.velocity(), velocity);
    }
    press('a');
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events[0].velocity, 1.0f / 127.0f);
}

TEST_F(Keys, AnOctaveChangeStopsTheHeldNoteUntilTheKeyIsPressedAgain)
{
    press('a');
    type('x');
    EXPECT_EQ(notesOff(), std::vector<int>{60});
    EXPECT_EQ(keys.octave(), 5);
    EXPECT_FALSE(keys.keyStateChanged()) << "a is still down but must not start again";
    release('a');
    press('a');
    EXPECT_EQ(notesOn(), (std::vector<int>{60, 72}));
}

TEST_F(Keys, ModifierKeys)
{
    using M = juce::ModifierKeys;
    EXPECT_EQ(type('a', M(M::commandModifier)), ComputerKeyboard::Press::notMine);
    EXPECT_EQ(type('a', M(M::ctrlModifier)), ComputerKeyboard::Press::notMine);
    EXPECT_EQ(type('a', M(M::altModifier)), ComputerKeyboard::Press::notMine);
    EXPECT_EQ(type('x', M(M::ctrlModifier)), ComputerKeyboard::Press::notMine);
    EXPECT_EQ(keys.octave(), 4);
    EXPECT_EQ(type('a', M(M::shiftModifier)), ComputerKeyboard::Press::consumed);
    EXPECT_EQ(type('q'), ComputerKeyboard::Press::notMine);

    // Ctrl+A plays nothing, and A is seen afresh once Ctrl is let go.
    modifiers = M(M::ctrlModifier);
    EXPECT_FALSE(press('a'));
    EXPECT_TRUE(events.empty());
    modifiers = M(M::altModifier);
    down.erase('a');
    EXPECT_TRUE(press('a')) << "alt does not block a note";
    EXPECT_EQ(notesOn(), std::vector<int>{60});
}

TEST_F(Keys, ReleaseStopsEveryHeldNoteOnce)
{
    press('a');
    press('d');
    press('g');
    keys.releaseAll();
    EXPECT_EQ(notesOff(), (std::vector<int>{60, 64, 67}));
    for (auto& e : events)
    {
        if (!e.on)
        {
            EXPECT_EQ(e.channel, 1);
        }
    }
    keys.releaseAll();
    EXPECT_EQ(notesOff().size(), 3u);
    EXPECT_FALSE(keys.keyStateChanged()) << "keys still down wait for a new press";
}

} // namespace
} // namespace ostria

namespace ostria
{
namespace
{

// The window system's key auto-repeat: a release and, at once, a press of the same key.
TEST_F(Keys, AutoRepeatKeepsOneNoteAndARealReleaseStopsItWithinTheWindow)
{
    press('a');
    for (int i = 0; i < 20; ++i)
    {
        letGo('a');
        wait(0.5);
        EXPECT_TRUE(press('a'));
        wait(40.0); // the repeat rate
    }
    EXPECT_EQ(notesOn(), std::vector<int>{60}) << "a held key is one note";
    EXPECT_EQ(notesOff(), std::vector<int>{});

    letGo('a');
    wait(ComputerKeyboard::repeatWindowMs - 1.0);
    EXPECT_EQ(notesOff(), std::vector<int>{}) << "still inside the window";
    wait(1.0);
    EXPECT_EQ(notesOff(), std::vector<int>{60});
    EXPECT_FALSE(keys.hasPendingRelease());

    // A new press after the window is a new note.
    press('a');
    EXPECT_EQ(notesOn(), (std::vector<int>{60, 60}));
}

// A key still down after the release step stays silent through its auto-repeat until pressed anew.
TEST_F(Keys, AutoRepeatOfAKeyStoppedWhileDownStartsNothing)
{
    press('a');
    keys.releaseAll();
    for (int i = 0; i < 3; ++i)
    {
        letGo('a');
        wait(0.5);
        press('a');
        wait(40.0);
    }
    EXPECT_EQ(notesOn(), std::vector<int>{60});
    release('a');
    press('a');
    EXPECT_EQ(notesOn(), (std::vector<int>{60, 60}));
}

// The release step (focus lost, a pop-up in front, the window moved) and an octave change stop a note
// whose key went up just before, at once and only once; the key's next press is a new note.
TEST_F(Keys, AReleaseWaitingForTheWindowIsStoppedByEveryReleaseStep)
{
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"release step", [this] { keys.releaseAll(); }}, {"octave key", [this] { type('x'); }}};
    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE(name);
        events.clear();
        press('d');
        press('a');
        letGo('a'); // waits for the window
        step();
        std::vector<int> off = notesOff();
        std::sort(off.begin(), off.end());
        ASSERT_EQ(off.size(), 2u);
        EXPECT_EQ(off[1] - off[0], 4) << "a's and d's notes both stop, once each";
        EXPECT_FALSE(keys.hasPendingRelease());
        wait(ComputerKeyboard::repeatWindowMs);
        EXPECT_EQ(notesOff().size(), 2u) << "nothing more when the window ends";
        EXPECT_TRUE(press('a')) << "not taken for an auto-repeat";
        EXPECT_EQ(notesOn().size(), 3u);
        release('a');
        release('d');
    }
}

} // namespace
} // namespace ostria
