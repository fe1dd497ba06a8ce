/*
 * Turns the bytes of a standard MIDI file into channel messages timed in seconds. parseMidiFile
 * checks the header and its division, then hands each "MTrk" chunk to a TrackReader. Each
 * TrackReader appends its track's channel messages and tempo changes, with absolute ticks, to two
 * vectors shared by all tracks. Both vectors are then sorted by tick, with file order breaking
 * ties. One forward sweep over the tempo map turns each tick into seconds; that sweep keeps state,
 * so ticks must be asked for in rising order, and the largest tick seen in any track gives the
 * length.
 */
#include "MidiFileReader.h"

#include <algorithm>
#include <cstdio>

namespace ostria::cli
{
namespace
{
// Big-endian reads, as the file format stores its numbers: bytes 00 00 01 E0 give 480.
uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// Formats up to three integers into one message of at most 199 characters, longer text being cut
// off; every argument is passed as long long, so each conversion in fmt must take a long long.
std::string format(const char* fmt, long long a = 0, long long b = 0, long long c = 0)
{
    char text[200];
    std::snprintf(text, sizeof(text), fmt, a, b, c);
    return text;
}

struct TickEvent
{
    uint64_t tick;
    uint8_t bytes[3];
    uint8_t size;
    size_t order = 0; // position in the file, which decides among equal ticks
};

struct TempoChange
{
    uint64_t tick;
    uint32_t microsPerQuarter;
    size_t order = 0;
};

// std::sort is not stable, so each item first gets its index as order. Items are appended track by
// track, so among equal ticks the earlier track comes first, then the earlier event within it.
template <typename T> void sortByTickThenFileOrder(std::vector<T>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        items[i].order = i;
    std::sort(items.begin(), items.end(),
              [](const T& a, const T& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
}

// Walks one "MTrk" chunk. Running status, meta events and system exclusive are handled as the file
// format defines them; anything else is an error.
class TrackReader
{
  public:
    TrackReader(const uint8_t* chunkData, size_t chunkSize, size_t fileOffset, int trackNumber)
        : data(chunkData), size(chunkSize), offset(fileOffset), track(trackNumber)
    {
    }

    // tick is absolute within this track and starts at 0 for every track, while lastTick is shared
    // across tracks and only grows. Returns an empty string, or the first error with the track
    // number and file offset.
    std::string read(std::vector<TickEvent>& events, std::vector<TempoChange>& tempos, uint64_t& lastTick)
    {
        uint64_t tick = 0;
        uint8_t runningStatus = 0;
        while (pos < size)
        {
            uint32_t delta = 0;
            if (!readVarLength(delta)) return error("bad or truncated delta time");
            tick += delta;
            lastTick = std::max(lastTick, tick);
            if (pos >= size) return error("event missing after a delta time");

            const size_t eventStart = pos;
            uint8_t status = data[pos];
            // A byte with the top bit set is a new status and is consumed; otherwise it is a data
            // byte reusing the last channel status, and pos stays on it.
            if (status & 0x80)
                ++pos;
            else if (runningStatus != 0)
                status = runningStatus;
            else
                return errorAt(eventStart, "data byte without a status byte");

            if (status < 0xf0)
            {
                // Only channel messages set running status; program change and channel pressure
                // carry one data byte, the others two.
                runningStatus = status;
                const int kind = status & 0xf0;
                const int dataBytes = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
                TickEvent e{tick, {status, 0, 0}, uint8_t(1 + dataBytes)};
                for (int i = 0; i < dataBytes; ++i)
                {
                    if (pos >= size) return errorAt(eventStart, "channel message is truncated");
                    if (data[pos] & 0x80)
                        return errorAt(pos, "channel message has a status byte where data belongs");
                    e.bytes[1 + i] = data[pos++];
                }
                events.push_back(e);
            }
            else if (status == 0xff)
            {
                // Meta and system exclusive events cancel running status, so a bare data byte
                // after them is an error.
                runningStatus = 0;
                if (pos >= size) return errorAt(eventStart, "meta event is truncated");
                const uint8_t type = data[pos++];
                uint32_t length = 0;
                // Comparing length with size - pos cannot overflow, because pos never exceeds
                // size, whereas pos + length could wrap.
                if (!readVarLength(length) || length > size - pos)
                    return errorAt(eventStart, "meta event is truncated");
                const uint8_t* body = data + pos;
                pos += length;
                if (type == 0x51)
                {
                    if (length != 3) return errorAt(eventStart, "tempo event does not hold 3 bytes");
                    // Three big-endian bytes, for example 07 A1 20, which gives 500000
                    // microseconds per quarter note.
                    const uint32_t micros = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
                    // A zero tempo is refused, as every later tick would fall at the same time.
                    if (micros == 0) return errorAt(eventStart, "tempo of 0 microseconds per quarter note");
                    tempos.push_back({tick, micros});
                }
                else if (type == 0x2f)
                {
                    return {}; // end of track; anything after it is not part of the track
                }
            }
            else if (status == 0xf0 || status == 0xf7)
            {
                runningStatus = 0;
                uint32_t length = 0;
                if (!readVarLength(length) || length > size - pos)
                    return errorAt(eventStart, "system exclusive event is truncated");
                pos += length;
            }
            else
            {
                return errorAt(eventStart, format("unexpected status byte 0x%02llX", status).c_str());
            }
        }
        return {};
    }

  private:
    // Variable-length quantity of at most four bytes (28 bits).
    bool readVarLength(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (pos >= size) return false;
            const uint8_t b = data[pos++];
            // Seven bits per byte, most significant first: 81 00 gives 128. A fourth byte that
            // still has its top bit set makes the read fail.
            value = (value << 7) | (b & 0x7f);
            if (!(b & 0x80)) return true;
        }
        return false;
    }

    std::string error(const char* what) const { return errorAt(pos, what); }
    std::string errorAt(size_t at, const char* what) const
    {
        // offset + at turns a position within the chunk into a position within the file.
        return format("track %lld: ", track) + what + format(" (byte %lld)", (long long)(offset + at));
    }

    const uint8_t* data;
    size_t size;
    size_t offset;
    int track;
    size_t pos = 0;
};
} // namespace

std::string parseMidiFile(const uint8_t* data, size_t size, MidiPerformance& out)
{
    // Reset first, so that no events from a previous call remain in out.
    out = {};
    if (size < 4 || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd')
        return "not a standard MIDI file (no \"MThd\" header)";
    if (size < 14) return "header chunk is truncated";
    const uint32_t headerLength = be32(data + 4);
    // size is at least 14 here, so size - 8 cannot wrap; a length above 6 is allowed, and the
    // extra header bytes are skipped with it.
    if (headerLength < 6 || headerLength > size - 8)
        return format("header chunk has a bad length (%lld)", headerLength);
    const int fileFormat = be16(data + 8);
    const int trackCount = be16(data + 10);
    const uint16_t division = be16(data + 12);
    if (fileFormat > 1) return format("MIDI file format %lld is not supported (only 0 and 1)", fileFormat);
    if (trackCount == 0) return "the header announces no tracks";
    if (fileFormat == 0 && trackCount != 1)
        return format("a format 0 file must hold one track, this one announces %lld", trackCount);

    // Seconds per tick for the whole file (time-code division), or ticks per quarter note.
    double smpteSecondsPerTick = 0.0;
    int ticksPerQuarter = 0;
    if (division & 0x8000)
    {
        // Time-code division: the high byte is a negative frame rate in two's complement, the low
        // byte ticks per frame. E7 28 gives 25 frames of 40 ticks, 0.001 s per tick; 29 is taken
        // as 30000/1001 frames per second.
        const int framesPerSecond = -int(int8_t(division >> 8));
        const int ticksPerFrame = division & 0xff;
        if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
             framesPerSecond != 30) ||
            ticksPerFrame == 0)
            return "the header's time-code division is invalid";
        const double fps = framesPerSecond == 29 ? 30000.0 / 1001.0 : double(framesPerSecond);
        smpteSecondsPerTick = 1.0 / (fps * ticksPerFrame);
    }
    else
    {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0) return "the header gives 0 ticks per quarter note";
    }

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    uint64_t lastTick = 0;
    // pos moves forward only by whole chunks, and each chunk's length is checked against the bytes
    // that remain before it is used.
    size_t pos = 8 + size_t(headerLength);
    int tracksRead = 0;
    while (tracksRead < trackCount)
    {
        if (pos >= size)
            return format("the file holds %lld of the %lld tracks its header announces", tracksRead,
                          trackCount);
        if (size - pos < 8) return format("chunk header at byte %lld is truncated", (long long)pos);
        const uint32_t length = be32(data + pos + 4);
        if (length > size - pos - 8)
            return format("chunk at byte %lld claims %lld bytes but only %lld remain", (long long)pos, length,
                          (long long)(size - pos - 8));
        // Only MTrk chunks count toward the number of tracks the header announces.
        if (std::equal(data + pos, data + pos + 4, "MTrk"))
        {
            TrackReader reader(data + pos + 8, length, pos + 8, tracksRead + 1);
            const std::string trackError = reader.read(events, tempos, lastTick);
            if (!trackError.empty()) return trackError;
            ++tracksRead;
        }
        pos += 8 + size_t(length); // chunks of other kinds are skipped, as the format asks
    }

    // Events of earlier tracks come first among equal times.
    sortByTickThenFileOrder(events);
    sortByTickThenFileOrder(tempos);

    // Sweep the tempo map: seconds at the last tempo change plus the ticks since, at that tempo.
    size_t nextTempo = 0;
    uint64_t segmentTick = 0;
    double segmentSeconds = 0.0;
    // Until a tempo event arrives, a quarter note lasts 0.5 s: at 480 ticks per quarter that is
    // 1/960 s per tick. Time-code files ignore tempo events altogether.
    double secondsPerTick = smpteSecondsPerTick > 0.0 ? smpteSecondsPerTick : 0.5 / ticksPerQuarter;
    // Each call folds in every tempo change at or before tick and keeps that progress, so ticks
    // must never decrease between calls. Example at 480 ticks per quarter with a change to 1000000
    // at tick 960: tick 1440 is 960 × 1/960 = 1 s plus 480 × 1/480 = 1 s, so 2 s.
    const auto secondsAt = [&](uint64_t tick)
    {
        if (smpteSecondsPerTick <= 0.0)
            while (nextTempo < tempos.size() && tempos[nextTempo].tick <= tick)
            {
                segmentSeconds += double(tempos[nextTempo].tick - segmentTick) * secondsPerTick;
                segmentTick = tempos[nextTempo].tick;
                secondsPerTick = tempos[nextTempo].microsPerQuarter * 1e-6 / ticksPerQuarter;
                ++nextTempo;
            }
        return segmentSeconds + double(tick - segmentTick) * secondsPerTick;
    };

    out.events.reserve(events.size());
    for (const TickEvent& e : events)
    {
        TimedMidiEvent t;
        t.seconds = secondsAt(e.tick);
        std::copy(e.bytes, e.bytes + 3, t.bytes);
        t.size = e.size;
        out.events.push_back(t);
    }
    // lastTick is at least every event's tick, so this last call still keeps the rising order
    // secondsAt needs.
    out.lengthSeconds = secondsAt(lastTick);
    return {};
}

} // namespace ostria::cli
