#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace ostria
{

// The letter row of the computer keyboard as eighteen semitones from a movable C, with keys for the
// octave (Z, X) and the velocity (C, V). Notes go into the editor's note state on channel 1, the same
// one the on-screen keyboard plays, so they sound and light up exactly like clicked keys.
//
// A key that goes up stops its note only when it stays up for `repeatWindowMs`: X's key auto-repeat
// arrives as a release followed at once by a press of the same key, and a held key is one note.
class ComputerKeyboard : private juce::Timer
{
  public:
    static constexpr int numKeys = 18;
    static constexpr const char* noteKeys = "awsedftgyhujkolp;'";
    static constexpr std::array<int, 7> velocityTable{1, 20, 40, 60, 80, 100, 127};
    // Long enough for the press of an auto-repeat pair, which the window system delivers together with
    // its release; short enough not to be heard on a real release.
    static constexpr double repeatWindowMs = 5.0;

    explicit ComputerKeyboard(juce::MidiKeyboardState& state);
    ~ComputerKeyboard() override;

    // What `keyPressed` did with a key.
    enum class Press
    {
        notMine,        // left to whoever else handles keys
        consumed,       // a note key: its note starts and stops in keyStateChanged
        settingChanged, // octave or velocity key: the help line needs repainting
        allNotesOff     // Escape: every sounding note is to end
    };
    Press keyPressed(const juce::KeyPress& key);

    // Starts and stops notes from the keys that are down now; true when any key's state changed.
    bool keyStateChanged();

    // Stops the notes of keys that have stayed up for the repeat window (run by a timer while any is
    // waiting).
    void stopReleasedNotes();
    bool hasPendingRelease() const;

    // Stops every note a key holds. Keys still down afterwards play again only once released and
    // pressed anew.
    void releaseAll();

    int octave() const { return computerKeyboardOctave; }
    int velocityIndex() const { return computerKeyboardVelocity; }
    int velocity() const { return velocityTable[size_t(computerKeyboardVelocity)]; }
    int heldNote(int key) const { return heldKeyNote[size_t(key)]; }

    // The live key and modifier state; replaceable so that tests can play without a window system.
    std::function<bool(int character)> isKeyDown = [](int c)
    { return juce::KeyPress::isKeyCurrentlyDown(c); };
    std::function<juce::ModifierKeys()> currentModifiers = []
    { return juce::ModifierKeys::getCurrentModifiers(); };
    std::function<double()> nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

  private:
    void timerCallback() override { stopReleasedNotes(); }
    void stopNote(int key);

    juce::MidiKeyboardState* keyboardState;
    int computerKeyboardOctave = 4;
    int computerKeyboardVelocity = 5;
    std::array<bool, numKeys> keyWasDown{};
    std::array<int, numKeys> heldKeyNote;
    // When a key that went up stops its note; negative while no release waits.
    std::array<double, numKeys> releaseDueMs;
};

} // namespace ostria
