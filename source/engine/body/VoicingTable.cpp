#include "VoicingTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostria
{
namespace
{
// Rows: "Bright", "Mellow", "Steel", in the order of VoicingTable's fields.
struct Row
{
    float curve[VoicingTable::kCurvePoints];
    float shelf[3]; // per bow level, per brightness, per contact
    float
        radiation[6]; // lowest Hz, gain above first and second corner, modes per octave, Q per Hz, corner Hz
};
constexpr Row kRows[3] = {
    {{-16.5f, -17.9f, -3.2f, -3.6f, 11.7f, 0.1f, 6.2f, 5.2f, 3.1f, -12.7f, -3.0f, -12.4f},
     {15.0f, 6.0f, 6.0f},
     {450.0f, 0.4f, 0.7f, 48.0f, 0.15f, 500.0f}},
    {{-16.5f, -17.9f, -3.2f, -3.6f, 11.7f, 0.1f, 6.2f, 5.2f, 3.1f, -12.7f, -3.0f, -12.4f},
     {0.0f, 0.0f, 0.0f},
     {1600.0f, 0.85f, 0.85f, 56.0f, 0.06f, 2200.0f}},
    {{-16.5f, -17.9f, -3.2f, -3.6f, 9.7f, -1.5f, 6.2f, 2.0f, 3.1f, -8.8f, -0.7f, -11.0f},
     {15.0f, 6.0f, 6.0f},
     {450.0f, 0.4f, 0.7f, 48.0f, 0.15f, 500.0f}},
};
} // namespace

void VoicingTable::load(int voicing)
{
    // `loaded` remembers the value asked for so that the engine's change test settles; an index outside
    // the three voicings reads the nearest one instead of memory beyond the table.
    loaded = voicing;
    const Row& r = kRows[std::clamp(voicing, 0, 2)];
    std::copy(std::begin(r.curve), std::end(r.curve), std::begin(bodyCurveDb));
    shelfPerBowLevel = r.shelf[0];
    shelfPerBrightness = r.shelf[1];
    shelfPerContact = r.shelf[2];
    radiationLowestHz = r.radiation[0];
    directGainFirst = r.radiation[1];
    directGainSecond = r.radiation[2];
    radiationModesPerOctave = r.radiation[3];
    radiationQPerHz = r.radiation[4];
    directFirstCornerHz = r.radiation[5];
}

double VoicingTable::gain(double f) const
{
    // Curve points sit 0.65 octave apart from 60 Hz; beyond either end the end value holds.
    double x = std::log2(f / 60.0) / 0.65;
    x = x > 0.0 ? std::min(x, 11.0) : 0.0;
    const int i = std::min(int(x), 10);
    const double c = double(bodyCurveDb[i]) + (double(bodyCurveDb[i + 1]) - double(bodyCurveDb[i])) * (x - i);
    return std::pow(10.0, c / 20.0);
}

} // namespace ostria
