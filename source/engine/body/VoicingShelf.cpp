#include "VoicingShelf.h"

#include "DspUtil.h"
#include "VoicingTable.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
constexpr float kSqrt2 = 1.41421356f;
}

void VoicingShelf::prepare(double rate)
{
    smoothCoef = timeCoef(0.03, rate);
    const double fc = std::min(0.45 * rate, 3000.0);
    const double g = std::tan(kPi * fc / rate);
    const double c1 = 1.0 / (1.0 + g * (g + std::sqrt(2.0)));
    a1 = float(c1);
    a2 = float(g * c1);
    a3 = float(g * g * c1);
    clear();
}

void VoicingShelf::clear()
{
    // At rest the shelf is flat.
    shelfTarget = 1.0f;
    m = 1.0f;
    bowLevel = 0.0f;
    lastDb = 1e30f;
    for (auto& c : ic)
        c[0] = c[1] = 0.0f;
}

void VoicingShelf::updateTarget(const VoicingTable& table, float bowTarget, float tonePlusPressure,
                                float contactPos)
{
    // The bow level keeps its last value while the bow is lifted, so a release does not dull the tail.
    if (bowTarget > 0.0f) bowLevel = std::clamp((bowTarget - 0.05f) / 0.55f, 0.0f, 1.0f);
    const float t = std::clamp(tonePlusPressure, -1.0f, 1.0f);
    const float db = table.shelfPerContact * (2.0f * contactPos - 1.0f) +
                     table.shelfPerBowLevel * (bowLevel - 0.55f) + table.shelfPerBrightness * t;
    if (db == lastDb) return; // the bow and the voicing often hold still for many samples
    lastDb = db;
    // m is the square root of the linear gain: 10^(dB/40); the shelf spans -12 to +12 dB.
    shelfTarget = db < -12.0f ? 0.5011872f : std::pow(10.0f, std::min(db, 12.0f) * 0.025f);
}

void VoicingShelf::process(float& left, float& right)
{
    m += (shelfTarget - m) * smoothCoef;
    const float mm = m * m;
    float* io[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        const float in = *io[c];
        const float t3 = in - ic[c][1];
        const float t1 = a1 * ic[c][0] + a2 * t3;
        const float t2 = ic[c][1] + a2 * ic[c][0] + a3 * t3;
        ic[c][0] = flushTiny(2.0f * t1 - ic[c][0]);
        ic[c][1] = flushTiny(2.0f * t2 - ic[c][1]);
        // Low-pass + sqrt2*m*band-pass + m^2*high-pass: unity below the corner, m^2 above.
        *io[c] = t2 + kSqrt2 * m * t1 + mm * (in - kSqrt2 * t1 - t2);
    }
}

} // namespace ostria
