#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

namespace ostria::cli
{

// Adds a short MIDI message at the end of `buffer`; `position` must not be earlier than the last
// event's. The framework's addEvent looks for the place of every new event from the buffer's start,
// so a block holding n events costs n²/2 steps (hours for a file of events at one instant); the
// renderer adds its events in time order and writes them straight at the end instead, in the buffer's
// own layout: the position (int32), the size (uint16), the bytes.
inline void appendMidiEvent(juce::MidiBuffer& buffer, const uint8_t* bytes, int size, int position)
{
#if JUCE_MAJOR_VERSION == 7
    if (size <= 0 || size > 3) return;
    uint8_t record[sizeof(int32_t) + sizeof(uint16_t) + 3];
    const auto at = int32_t(position);
    const auto length = uint16_t(size);
    std::memcpy(record, &at, sizeof at);
    std::memcpy(record + sizeof at, &length, sizeof length);
    std::memcpy(record + sizeof at + sizeof length, bytes, size_t(size));
    buffer.data.addArray(static_cast<const uint8_t*>(record), int(sizeof at + sizeof length) + size);
#else
    buffer.addEvent(bytes, size, position); // another layout: take the framework's way
#endif
}

} // namespace ostria::cli
