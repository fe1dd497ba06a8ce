#include "EngineRender.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostria
{
namespace
{
using test::EngineRig;
namespace midi = test::midi;

constexpr double kFs = 48000.0;

EngineParams renderParams()
{
    EngineParams p = test::startupParams();
    p.reverbMix = 0.0f;
    return p;
}

double rms(const std::vector<float>& x, double fromSec, double toSec)
{
    double e = 0.0;
    const size_t a = size_t(fromSec * kFs), b = std::min(x.size(), size_t(toSec * kFs));
    for (size_t i = a; i < b; ++i)
        e += double(x[i]) * x[i];
    return std::sqrt(e / double(b - a));
}

TEST(BodyRender, VoicingsOrderTheBrightnessAsTheirTablesDo)
{
    // "Mellow" has no voicing shelf and a radiation band that starts high; "Steel" lifts the body curve
    // above 3 kHz over "Bright".
    double centroid[3] = {};
    for (int v = 0; v < 3; ++v)
    {
        auto p = renderParams();
        p.stringsVoicing = v;
        EngineRig rig(kFs, p);
        rig.send(midi::noteOn(69, 100));
        const auto x = rig.render(2.0);
        ASSERT_GT(rms(x, 0.5, 2.0), 1e-3) << "voicing " << v << " is silent";
        centroid[v] = test::spectralCentroidHz(x, kFs, 0.5, 2.0);
    }
    EXPECT_GT(centroid[0], 1.25 * centroid[1]) << "Bright " << centroid[0] << " Mellow " << centroid[1];
    EXPECT_GT(centroid[2], 1.05 * centroid[0]) << "Steel " << centroid[2] << " Bright " << centroid[0];
}

TEST(BodyRender, ResonanceLetsOpenStringsRingAfterAStoppedNote)
{
    // D5 stopped on the A string; through the body the open G, D and E strings pick it up when
    // "sympathy" is 1 and stay still when it is 0.
    double lateTail[2] = {};
    for (int s = 0; s < 2; ++s)
    {
        auto p = renderParams();
        p.resonance = float(s);
        EngineRig rig(kFs, p);
        rig.send(midi::noteOn(74, 100));
        rig.skip(1.5);
        for (int k : {0, 1, 3})
        {
            if (s == 0)
                EXPECT_LT(rig.player().stringLevel(k), 1e-6f) << "string " << k;
            else
                EXPECT_GT(rig.player().stringLevel(k), 1e-3f) << "string " << k;
        }
        rig.send(midi::noteOff(74));
        const auto tail = rig.render(2.0);
        lateTail[s] = rms(tail, 1.3, 2.0);
    }
    // Once the bowed string has died away, only the open strings' ringing is left.
    EXPECT_GT(test::toDb(lateTail[1] / std::max(lateTail[0], 1e-12)), 20.0)
        << "resonance 1: " << lateTail[1] << " resonance 0: " << lateTail[0];
}
} // namespace
} // namespace ostria
