#include "VoicingTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostria
{
namespace
{
// Rows: "Bright", "Mellow", "Steel". Entries 0-11 body gain curve (dB at 60*2^(0.65 i) Hz), 12-14 voicing
// shelf (dB per unit of bow level, "tone" + pressure, contact), 15-20 radiation bank (lowest Hz, direct
// gain above the first and second corner, modes per octave, Q per Hz, first corner Hz).
constexpr float kTables[3][21] = {
    {-16.5f, -17.9f, -3.2f, -3.6f, 11.7f,  0.1f, 6.2f, 5.2f,  3.1f,  -12.7f, -3.0f,
     -12.4f, 15.0f,  6.0f,  6.0f,  450.0f, 0.4f, 0.7f, 48.0f, 0.15f, 500.0f},
    {-16.5f, -17.9f, -3.2f, -3.6f, 11.7f,   0.1f,  6.2f,  5.2f,  3.1f,  -12.7f, -3.0f,
     -12.4f, 0.0f,   0.0f,  0.0f,  1600.0f, 0.85f, 0.85f, 56.0f, 0.06f, 2200.0f},
    {-16.5f, -17.9f, -3.2f, -3.6f, 9.7f,   -1.5f, 6.2f, 2.0f,  3.1f,  -8.8f, -0.7f,
     -11.0f, 15.0f,  6.0f,  6.0f,  450.0f, 0.4f,  0.7f, 48.0f, 0.15f, 500.0f},
};
} // namespace

void VoicingTable::load(int voicing)
{
    // `loaded` remembers the value asked for so that the engine's change test settles; an index outside
    // the three voicings reads the nearest one instead of memory beyond the table.
    loaded = voicing;
    const int row = std::clamp(voicing, 0, 2);
    std::copy(std::begin(kTables[row]), std::end(kTables[row]), std::begin(t));
}

double VoicingTable::gain(double f) const
{
    // Curve points sit 0.65 octave apart from 60 Hz; beyond either end the end value holds.
    double x = std::log2(f / 60.0) / 0.65;
    x = x > 0.0 ? std::min(x, 11.0) : 0.0;
    const int i = std::min(int(x), 10);
    const double c = double(t[i]) + (double(t[i + 1]) - double(t[i])) * (x - i);
    return std::pow(10.0, c / 20.0);
}

} // namespace ostria
