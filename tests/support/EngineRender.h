#pragma once

#include "EngineDisplay.h"
#include "EngineParams.h"
#include "StartupParams.h"
#include "ViolinEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostria::test
{
// MIDI bytes for channel messages; channel 1..16.
struct MidiBytes
{
    uint8_t status, data1, data2;
};
namespace midi
{
inline MidiBytes noteOn(int note, int velocity, int channel = 1)
{
    return {uint8_t(0x90 | ((channel - 1) & 15)), uint8_t(note & 127), uint8_t(velocity & 127)};
}
inline MidiBytes noteOff(int note, int velocity = 0, int channel = 1)
{
    return {uint8_t(0x80 | ((channel - 1) & 15)), uint8_t(note & 127), uint8_t(velocity & 127)};
}
inline MidiBytes cc(int number, int value, int channel = 1)
{
    return {uint8_t(0xB0 | ((channel - 1) & 15)), uint8_t(number & 127), uint8_t(value & 127)};
}
inline MidiBytes channelPressure(int value, int channel = 1)
{
    return {uint8_t(0xD0 | ((channel - 1) & 15)), uint8_t(value & 127), 0};
}
// value -8192..8191
inline MidiBytes pitchBend(int value, int channel = 1)
{
    const int v = value + 8192;
    return {uint8_t(0xE0 | ((channel - 1) & 15)), uint8_t(v & 127), uint8_t((v >> 7) & 127)};
}
} // namespace midi

// An engine built for a host rate with a parameter snapshot applied, plus its display values.
struct EngineRig
{
    explicit EngineRig(double hostRate, const EngineParams& p = startupParams(), bool standardMidi = false);

    void send(MidiBytes m) { engine->handleMidi(m.status, m.data1, m.data2); }
    void apply(const EngineParams& p) { engine->applyParams(p); }
    ViolinPlayer& player() { return engine->getPlayer(); }
    double rate() const { return engine->getHostRate(); }

    // Renders `seconds` of host-rate audio; returns the left channel (and appends the right to `right` if
    // given).
    std::vector<float> render(double seconds, std::vector<float>* right = nullptr);
    // Renders a number of host samples without keeping them.
    void skip(double seconds);

    std::unique_ptr<ViolinEngine> engine;
    EngineDisplay display;
};
} // namespace ostria::test
