#include "ComputerKeyboard.h"

#include "KeyRepeat.h"

namespace ostria
{

ComputerKeyboard::ComputerKeyboard(juce::MidiKeyboardState& state) : keyboardState(&state)
{
    heldKeyNote.fill(-1);
    releaseDueMs.fill(-1.0);
}

ComputerKeyboard::~ComputerKeyboard()
{
    stopTimer();
}

ComputerKeyboard::Press ComputerKeyboard::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()) return Press::notMine;

    if (key.isKeyCode(juce::KeyPress::escapeKey)) return Press::allNotesOff;
    const auto ch = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
    if (ch == 'c' || ch == 'v')
    {
        if (ch == 'c' && computerKeyboardVelocity > 0) --computerKeyboardVelocity;
        if (ch == 'v' && computerKeyboardVelocity + 1 < int(velocityTable.size())) ++computerKeyboardVelocity;
        return Press::settingChanged;
    }
    if (ch == 'z' || ch == 'x')
    {
        // A note held across an octave change would be stopped on the wrong key otherwise.
        releaseAll();
        if (ch == 'z' && computerKeyboardOctave > 0) --computerKeyboardOctave;
        if (ch == 'x' && computerKeyboardOctave <= 8) ++computerKeyboardOctave;
        return Press::settingChanged;
    }
    if (ch != 0 && juce::String(noteKeys).containsChar(ch)) return Press::consumed;
    return Press::notMine;
}

bool ComputerKeyboard::keyStateChanged()
{
    const auto mods = currentModifiers();
    bool changed = false;
    for (int i = 0; i < numKeys; ++i)
    {
        const bool down = isKeyDown(noteKeys[i]);
        if (down == keyWasDown[size_t(i)]) continue;
        auto& due = releaseDueMs[size_t(i)];
        if (down && due >= 0.0)
        {
            // Pressed again within the repeat window: an auto-repeat, so the note goes on.
            due = -1.0;
            keyWasDown[size_t(i)] = true;
            changed = true;
            continue;
        }
        // A shortcut such as Ctrl+S is not a note; the key is looked at again at its next change.
        if (down && (mods.isCtrlDown() || mods.isCommandDown())) continue;
        keyWasDown[size_t(i)] = down;
        changed = true;

        auto& held = heldKeyNote[size_t(i)];
        if (down)
        {
            askForPressOnlyKeyRepeat();
            const int note = i + 12 * computerKeyboardOctave + 12;
            if (note < 128)
            {
                keyboardState->noteOn(1, note, float(velocity()) / 127.0f);
                held = note;
            }
            else
            {
                held = -1;
            }
        }
        else
        {
            // Also for a key that holds no note (stopped by a release step while down): its auto-repeat
            // must not start one.
            due = nowMs() + repeatWindowMs;
            if (!isTimerRunning()) startTimer(1);
        }
    }
    return changed;
}

void ComputerKeyboard::stopNote(int key)
{
    auto& held = heldKeyNote[size_t(key)];
    if (held >= 0) keyboardState->noteOff(1, held, 0.0f);
    held = -1;
    releaseDueMs[size_t(key)] = -1.0;
}

void ComputerKeyboard::stopReleasedNotes()
{
    const double now = nowMs();
    for (int i = 0; i < numKeys; ++i)
        if (releaseDueMs[size_t(i)] >= 0.0 && now >= releaseDueMs[size_t(i)]) stopNote(i);
    if (!hasPendingRelease()) stopTimer();
}

bool ComputerKeyboard::hasPendingRelease() const
{
    for (const double due : releaseDueMs)
        if (due >= 0.0) return true;
    return false;
}

void ComputerKeyboard::releaseAll()
{
    for (int i = 0; i < numKeys; ++i)
    {
        stopNote(i);
        keyWasDown[size_t(i)] = isKeyDown(noteKeys[i]);
    }
    stopTimer();
}

} // namespace ostria
