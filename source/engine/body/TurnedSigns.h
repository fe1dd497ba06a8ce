#pragma once

#include <cstdint>

namespace ostria
{

// The output signs of the body and radiation modes are a free choice of their seeded designs. With some
// choices the body, the radiation bank and the wood bank together dip at a note's fundamental and peak at
// its octave, and the note leaves the instrument an octave high although the string plays it right; and
// two neighbouring body modes of one sign cancel between them, so that a note there goes dead. For each
// "Strings" voicing a search (run once, offline, and kept with the engine's tests) picked the few seeded
// signs to turn so that every note keeps its fundamental and the top register's levels stay even; this is
// its result.
struct TurnedSigns
{
    static constexpr int kMaxBody = 24;
    static constexpr int kMaxRadiation = 64;

    int bodyCount = 0;
    uint8_t body[kMaxBody] = {}; // body mode indices (4..63)
    int radiationCount = 0;
    uint8_t radiation[kMaxRadiation] = {}; // radiation mode indices
    // The radiation bank's mode count the indices belong to: the bank of every host rate from about
    // 26.7 kHz up, whose modes end at 12 kHz. A bank of another count has other modes and keeps its signs.
    int radiationModes = 0;
};

// Whether a build turns the tabulated signs (what the engine plays) or keeps them as drawn from the seed
// (what the search starts from).
enum class ModeSigns
{
    turned,
    asDrawn
};

// The signs turned for a voicing (0 "Bright", 1 "Mellow", 2 "Steel"; others read the nearest) when the
// body is drawn from `bodySeed`; nullptr for any seed but the engine's own, whose modes were searched.
const TurnedSigns* turnedSigns(int voicing, uint32_t bodySeed);

} // namespace ostria
