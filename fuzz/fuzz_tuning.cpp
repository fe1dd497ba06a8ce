// The tuning readers on any bytes: Scala scales, keyboard mappings, both together, and MIDI Tuning
// Standard messages. A refusal is one line naming the line of the file; what is accepted plays finite,
// positive frequencies, and never reads outside the data.
#include "FuzzCheck.h"
#include "Tuning.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace ostria;

namespace
{
void checkError(const std::string& error)
{
    fuzz::check(!error.empty(), "a refusal without a reason");
    fuzz::check(error.find('\n') == std::string::npos, "an error message of more than one line");
    fuzz::check(error.find("line ") != std::string::npos || error.find("reference note") != std::string::npos,
                "an error message that names no line");
}

void checkTable(const TuningTable& table)
{
    for (int n = 0; n < TuningTable::kNotes; ++n)
    {
        if (!table.mapped[n]) continue;
        const double hz = table.hz(n, 440.0);
        fuzz::check(std::isfinite(hz) && hz > 0.0, "a mapped key without a finite, positive frequency");
        const int place = tunedPlacementNote(hz, 440.0);
        fuzz::check(place >= -1000 && place <= 1000, "a placement note out of its range");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (size_t(1) << 16)) return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    if (mode == 3)
    {
        // A copy of exactly `size` bytes, so that the address sanitizer sees any read past the end.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
        if (size > 0) std::memcpy(copy.get(), data, size);
        TuningChanges changes;
        if (!readTuningMessage(copy.get(), int(size), changes))
        {
            fuzz::check(changes.count == 0, "a refused message with changes");
            return 0;
        }
        fuzz::check(changes.count >= 0 && changes.count <= 128, "more changes than keys");
        TuningTable table = equalTemperament();
        table.referenceHz = 440.0;
        for (int i = 0; i < changes.count; ++i)
        {
            fuzz::check(changes.key[i] < 128, "a change to a key that does not exist");
            fuzz::check(changes.hz[i] >= 8.0 && changes.hz[i] < 13290.0,
                        "a tuning outside the standard's range");
        }
        applyTuningChanges(changes, table);
        checkTable(table);
        return 0;
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (mode == 0)
    {
        if (const auto scale = readScala(text, error))
        {
            fuzz::check(!scale->cents.empty() && scale->cents.back() > 0.0, "a scale without a period");
            for (double c : scale->cents)
                fuzz::check(std::isfinite(c), "a pitch that is not finite");
            if (const auto table = buildTuning(*scale, defaultKeyboardMap(), error)) checkTable(*table);
        }
        else
            checkError(error);
    }
    else if (mode == 1)
    {
        if (const auto map = readKeyboardMap(text, error))
        {
            fuzz::check(int(map->degrees.size()) <= map->size, "a pattern longer than its size");
            fuzz::check(std::isfinite(map->referenceHz) && map->referenceHz > 0.0,
                        "a reference that is no frequency");
        }
        else
            checkError(error);
    }
    else
    {
        // A scale and a mapping, split at the first zero byte.
        const size_t cut = text.find('\0');
        const TuningFiles files{text.substr(0, cut),
                                cut == std::string::npos ? std::string() : text.substr(cut + 1)};
        if (const auto table = buildTuning(files, error))
            checkTable(*table);
        else
            checkError(error);
    }
    return 0;
}
