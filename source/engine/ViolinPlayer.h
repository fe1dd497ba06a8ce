#pragma once

#include <cstdint>

namespace ostria
{
struct EngineParams;
struct EngineDisplay;

// The player inside the engine: the four bowed strings with their friction contacts, the bowing and
// left hand that drive them, and the mapping of MIDI to strings, bow and pitch. Runs at the engine rate.
struct ViolinPlayer
{
    // Sizes the delay lines for the engine rate and sets every rate-dependent coefficient. `params` is
    // the engine's own copy of the snapshot, read for the current settings; it outlives the player.
    void prepare(double engineRate, const EngineParams* params);
    // Strings silent, filter and delay states cleared, bow lifted (level 0, direction -1, no bowed
    // string), held notes forgotten, clock at 0. The key-switch articulation survives.
    void reset();
    // Open-string tuning and string filters from params->a4Hz.
    void tune();
    bool isTuned() const { return tuned; }

    // One MIDI channel message. `standardMode` treats every message as channel 1.
    void handleMidi(uint8_t status, uint8_t data1, uint8_t data2, bool standardMode, EngineDisplay* display);
    void setModWheel(float value);
    void setPitchBend(float value);

    // One engine sample: bridge signal for the body and the bow hiss that the body adds to its output.
    void step(float bodyFeed, float& bridge, float& hiss);

    // State other stages read.
    float stringLevel(int k) const;
    int bowedStringIndex() const { return bowedString; }
    float currentBowDirection() const { return bowDirection; }
    float currentBowTarget() const { return bowTarget; }
    float currentContact() const { return contactPos; }
    float currentPressure() const { return pressureSmoothed; }
    // True once after handleMidi started a new bow stroke (the attack softener then rises).
    bool takeNewStroke()
    {
        const bool s = newStroke;
        newStroke = false;
        return s;
    }

    const EngineParams* params = nullptr;
    bool tuned = false;
    bool newStroke = false;
    int bowedString = -1;
    float bowDirection = -1.0f;
    float bowTarget = 0.0f;
    float contactPos = 0.5f;
    float pressureSmoothed = 0.0f;
};

} // namespace ostria
