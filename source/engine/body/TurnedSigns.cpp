#include "TurnedSigns.h"

#include "BodyModes.h"

#include <algorithm>

namespace ostria
{
namespace
{
// Written by the search in tests/engine/BodyChainSearch.cpp, run at a 48 kHz host rate; a test checks that
// it still finds these, and another that they do the same work at every host rate.
constexpr TurnedSigns kTurned[3] = {
    // Bright
    {14,
     {5, 7, 12, 14, 20, 25, 27, 32, 36, 41, 43, 46, 58, 61},
     44,
     {0,   1,   3,   9,   12,  15,  16,  25,  28,  30,  31,  32,  33,  37,  50,
      61,  66,  70,  71,  74,  75,  80,  84,  86,  101, 123, 126, 132, 138, 149,
      150, 154, 157, 169, 170, 172, 179, 193, 195, 199, 201, 204, 208, 209},
     227},
    // Mellow
    {11,
     {5, 7, 14, 18, 20, 24, 25, 32, 46, 58, 61},
     34,
     {1,  4,  10, 11, 13, 19, 29, 34, 38, 43, 48, 58, 60,  62,  63,  66,  67,
      68, 70, 71, 73, 74, 75, 77, 80, 89, 92, 93, 95, 101, 102, 104, 105, 107},
     163},
    // Steel
    {11,
     {9, 12, 18, 20, 32, 36, 39, 42, 43, 46, 58},
     35,
     {1,   5,   8,   12,  15,  16,  25,  28,  32,  33,  70,  71,  73,  74,  75,  77,  80, 84,
      126, 134, 135, 139, 148, 153, 157, 162, 165, 169, 170, 172, 179, 195, 199, 201, 204},
     227},
};
} // namespace

const TurnedSigns* turnedSigns(int voicing, uint32_t bodySeed)
{
    if (bodySeed != BodyModes::kSeed) return nullptr;
    return &kTurned[std::clamp(voicing, 0, 2)];
}

} // namespace ostria
