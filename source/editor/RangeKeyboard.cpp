#include "RangeKeyboard.h"

#include "Palette.h"

#include <algorithm>

namespace ostria
{

void RangeKeyboard::Player::handleNoteOn(juce::MidiKeyboardState*, int, int midiNoteNumber, float velocity)
{
    // The channel is not passed on: the audio path plays these notes on channel 1. A full FIFO drops it.
    owner->processor->pushKeyboardNote(midiNoteNumber, velocity);
}

void RangeKeyboard::Player::handleNoteOff(juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    owner->processor->pushKeyboardNote(midiNoteNumber, 0.0f);
}

RangeKeyboard::RangeKeyboard(OstriaViolinProcessor& p, juce::MidiKeyboardState& noteState)
    : juce::MidiKeyboardComponent(noteState, horizontalKeyboard), processor(&p), keyboardState(&noteState)
{
    // The click position along the key scales the velocity.
    setVelocity(0.7f, true);
    setAvailableRange(24, 100);
    setLowestVisibleKey(std::clamp(getLowestVisibleKey(), 24, 100));
    setOctaveForMiddleC(4);
    setColour(keyDownOverlayColourId, juce::Colour(gui::colours::clear));
    setColour(mouseOverKeyOverlayColourId, juce::Colour(gui::colours::accentWash));
    setWantsKeyboardFocus(false);
    // The editor plays the computer keyboard itself.
    clearKeyMappings();

    keyboardState->addListener(&player);
    // The framework's keyboard looks at its note state 20 times a second on a timer of its own (a private
    // base, reached by the cast); the editor's tick does that work instead, so the keyboard adds no
    // wake-up of its own.
    ((juce::Timer&)*this).stopTimer();
}

RangeKeyboard::~RangeKeyboard()
{
    keyboardState->removeListener(&player);
}

void RangeKeyboard::pollHeldNotes()
{
    MidiKeyboardComponent::timerCallback();
    // The count first: bits that change after it was read are seen at the next tick.
    const auto count = processor->display.noteChangeCount.load(std::memory_order_relaxed);
    if (count == lastNoteChangeCount) return;
    lastNoteChangeCount = count;
    for (int half = 0; half < 2; ++half)
    {
        const uint64_t bits = processor->display.heldNoteBits[half].load(std::memory_order_relaxed);
        const uint64_t changed = bits ^ shownHeld[half];
        shownHeld[half] = bits;
        for (int i = 0; i < 64; ++i)
        {
            const int note = half * 64 + i;
            if (((changed >> i) & 1) != 0 && note >= getRangeStart() && note <= getRangeEnd())
                repaint(getRectangleForKey(note).getSmallestIntegerContainer());
        }
    }
}

void RangeKeyboard::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                  bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    MidiKeyboardComponent::drawWhiteNote(note, g, area, isDown, isOver, lineColour, textColour);
    drawMarks(note, g, area, true);
}

void RangeKeyboard::drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                  bool isOver, juce::Colour noteFillColour)
{
    MidiKeyboardComponent::drawBlackNote(note, g, area, isDown, isOver, noteFillColour);
    drawMarks(note, g, area, false);
}

void RangeKeyboard::drawMarks(int note, juce::Graphics& g, juce::Rectangle<float> area, bool white)
{
    if (note >= violin::kKeySwitchArco && note <= violin::kKeySwitchHarmonics)
    {
        // Articulation key switches: arco, pizzicato, harmonics.
        g.setColour(juce::Colour(gui::colours::accentFaint));
        g.fillRect(area);
    }
    else if (note < lowestPlayable || note > highestPlayable)
    {
        g.setColour(
            juce::Colour(white ? gui::colours::outOfRangeWhiteKey : gui::colours::outOfRangeBlackKey));
        g.fillRect(area);
    }
    if (processor->display.isHeld(note))
    {
        g.setColour(juce::Colour(gui::colours::heldKey));
        g.fillRect(area);
    }
    if (white && std::find(std::begin(openStrings), std::end(openStrings), note) != std::end(openStrings))
    {
        g.setColour(juce::Colour(gui::colours::accent));
        g.fillEllipse(area.getX() + area.getWidth() * 0.5f - 3.5f, area.getBottom() - 19.5f, 7.0f, 7.0f);
    }
}

} // namespace ostria
