#include "AllocationCounter.h"
#include "DspUtil.h"
#include "SignalMeasure.h"
#include "WoodBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ostria
{
namespace
{
TEST(WoodBank, ResonancesSitAtTheWoodModeFrequencies)
{
    const double fs = 48000.0;
    WoodBank wood;
    wood.build(fs);
    std::vector<float> ir(static_cast<size_t>(fs));
    for (size_t i = 0; i < ir.size(); ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        wood.process(l, r);
        ir[i] = l;
    }
    // Only the modes still ring 0.2 s after the impulse: every strong line of that tail lies on a
    // table frequency.
    const std::vector<float> tail(ir.begin() + int(0.2 * fs), ir.end());
    double loudest = 0.0;
    std::vector<std::pair<double, double>> lines; // (Hz, magnitude) of local maxima
    double prev2 = 0.0, prev = 0.0;
    for (double f = 150.0; f <= 1200.0; f += 0.25)
    {
        const double m = std::abs(test::responseAt(tail, f, fs));
        if (prev > prev2 && prev > m) lines.push_back({f - 0.25, prev});
        loudest = std::max(loudest, m);
        prev2 = prev;
        prev = m;
    }
    int strong = 0;
    for (const auto& [hz, m] : lines)
    {
        if (m < 0.3 * loudest) continue;
        ++strong;
        double nearest = 1e9;
        for (float mode : WoodBank::kModeHz)
            nearest = std::min(nearest, std::fabs(hz - mode) / mode);
        EXPECT_LT(nearest, 0.005) << hz << " Hz";
    }
    EXPECT_GE(strong, 3);
}

TEST(WoodBank, PlainSignalGivesWayBelowTheSmoothingCorner)
{
    // Between modes a low tone keeps only 0.2 of the plain signal; far above 4.5 kHz it passes whole.
    const double fs = 48000.0;
    WoodBank wood;
    wood.build(fs);
    auto stage = [&](float& l, float& r) { wood.process(l, r); };
    EXPECT_NEAR(test::sineGain(stage, 100.0, fs, 1.0), 0.2, 0.03);
    EXPECT_NEAR(test::sineGain(stage, 20000.0, fs), 1.0, 0.1);
}

TEST(WoodBank, ExtremeInputStaysFiniteThenFlushesToZero)
{
    for (double fs : {22050.0, 48000.0, 192000.0})
    {
        WoodBank wood;
        wood.build(fs);
        Xorshift32 rng;
        rng.state = 17;
        float peak = 0.0f;
        test::ScopedAllocationCount allocations;
        for (int i = 0; i < int(fs); ++i)
        {
            const float x =
                i < fs / 3 ? 1e5f * rng.white() : (i < 2 * fs / 3 ? 1e5f : ((i & 1) ? 1e5f : -1e5f));
            float l = x, r = i % 5 == 0 ? -x : x;
            wood.process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << fs << " " << i;
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
        }
        EXPECT_LT(peak, 1e5f * 50.0f) << fs;
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < int(5 * fs); ++i)
            wood.process(l = 0.0f, r = 0.0f);
        EXPECT_EQ(allocations.count(), 0u);
        EXPECT_EQ(l, 0.0f);
        for (int k = 0; k < WoodBank::kModes; ++k)
            ASSERT_EQ(wood.modes.y1[k], 0.0f) << fs << " mode " << k;
    }
}
} // namespace
} // namespace ostria
