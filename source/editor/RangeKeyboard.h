#pragma once

#include "OstriaViolinProcessor.h"
#include "ViolinFacts.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdint>

namespace ostria
{

// The on-screen keyboard over the editor's note state: the framework's keyboard with the violin's range,
// its open strings and the articulation key switches marked, and every note the processor holds (from
// here, the computer keyboard or MIDI input) highlighted. Its Player hands the note state's changes to
// the processor's keyboard FIFO, from where the audio thread plays them.
class RangeKeyboard : public juce::MidiKeyboardComponent
{
  public:
    // Forwards every note-on and note-off of the note state to the processor.
    class Player : public juce::MidiKeyboardState::Listener
    {
      public:
        explicit Player(RangeKeyboard& keyboard) : owner(&keyboard) {}
        void handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                          float velocity) override;
        void handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                           float velocity) override;

      private:
        RangeKeyboard* owner;
    };

    RangeKeyboard(OstriaViolinProcessor& processor, juce::MidiKeyboardState& noteState);
    ~RangeKeyboard() override;

    void drawWhiteNote(int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                       bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                       bool isOver, juce::Colour noteFillColour) override;

    // One 30 Hz display tick: repaints the keys whose held state in the processor changed since the last
    // tick, and the keys the note state changed (the framework's own keyboard work).
    void pollHeldNotes();

    static constexpr int lowestPlayable = violin::kLowestNote;
    static constexpr int highestPlayable = violin::kHighestNote;
    static constexpr const int (&openStrings)[4] = violin::kOpenStrings;

  private:
    void drawMarks(int note, juce::Graphics&, juce::Rectangle<float> area, bool white);

    OstriaViolinProcessor* processor;
    juce::MidiKeyboardState* keyboardState;
    juce::uint32 lastNoteChangeCount = 0;
    uint64_t shownHeld[2] = {0, 0}; // the held-note bits the keys were last repainted for
    Player player{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RangeKeyboard)
};

} // namespace ostria
