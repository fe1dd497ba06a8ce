#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostria::cli
{

// One channel message of a performance, at its time in seconds from the start.
struct TimedMidiEvent
{
    double seconds = 0.0;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;
};

struct MidiPerformance
{
    // Channel messages of all tracks merged in time order (file order among equal times).
    std::vector<TimedMidiEvent> events;
    // Time of the last event of any kind, meta events and track ends included.
    double lengthSeconds = 0.0;
};

// Reads a standard MIDI file (format 0 or 1) with its tempo map. Returns an empty string on success,
// otherwise one line naming what is wrong; `out` is then unspecified. Never reads outside `data`.
std::string parseMidiFile(const uint8_t* data, size_t size, MidiPerformance& out);

} // namespace ostria::cli
