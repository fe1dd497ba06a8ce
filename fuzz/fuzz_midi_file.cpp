// The renderer's MIDI file reader on any bytes: it never reads outside the data, and what it accepts is
// a usable performance (finite times in order, channel messages of one to three bytes).
#include "FuzzCheck.h"
#include "MidiFileReader.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace ostria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20)) return 0;
    // A copy of exactly `size` bytes, so that the address sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(copy.get(), data, size);

    cli::MidiPerformance performance;
    const auto error = cli::parseMidiFile(copy.get(), size, performance);
    if (!error.empty())
    {
        fuzz::check(error.find('\n') == std::string::npos, "an error message of more than one line");
        return 0;
    }
    fuzz::check(std::isfinite(performance.lengthSeconds) && performance.lengthSeconds >= 0.0,
                "a performance length that is not a finite time");
    double last = 0.0;
    for (const auto& event : performance.events)
    {
        fuzz::check(std::isfinite(event.seconds) && event.seconds >= last, "events out of time order");
        fuzz::check(event.seconds <= performance.lengthSeconds, "an event after the performance's end");
        fuzz::check(event.size >= 1 && event.size <= 3, "an event of the wrong size");
        fuzz::check((event.bytes[0] & 0x80) != 0 && event.bytes[0] < 0xf0,
                    "an event that is no channel message");
        last = event.seconds;
    }
    return 0;
}
