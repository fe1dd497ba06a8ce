#include "AllocationCounter.h"
#include "DspUtil.h"
#include "SignalMeasure.h"
#include "WoodBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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
    // Only the modes still ring 30 ms after the impulse: every strong line of that tail lies on a table
    // frequency. Above about 850 Hz the modes keep their Q of 40 (below it they are broadened to ring no
    // longer than 15 ms, and overlap).
    const std::vector<float> tail(ir.begin() + int(0.03 * fs), ir.end());
    double loudest = 0.0;
    std::vector<std::pair<double, double>> lines; // (Hz, magnitude) of local maxima
    double prev2 = 0.0, prev = 0.0;
    for (double f = 1300.0; f <= 4000.0; f += 1.0)
    {
        const double m = std::abs(test::responseAt(tail, f, fs));
        if (prev > prev2 && prev > m) lines.push_back({f - 1.0, prev});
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
        // Within 1.2 %: at Q 40 a mode is 2.5 % wide, and a close neighbour of the other sign pulls its peak
        // by up to about 1 %.
        EXPECT_LT(nearest, 0.012) << hz << " Hz";
    }
    EXPECT_GE(strong, 3);
}

TEST(WoodBank, AToneThatChangesLeavesNoOldPitchBehind)
{
    // A quick change of note: the wood must let the old pitch go within 60 ms, or the old note keeps
    // sounding under the new one. The old tone's component from 60 to 110 ms after the change, against
    // what it was while it sounded; the pairs lie in the dense low modes and above them.
    struct Change
    {
        double fromHz, toHz;
    } const changes[] = {{196.0, 261.6}, {220.0, 329.6}, {261.6, 196.0},   {349.2, 261.6},  {440.0, 587.3},
                         {523.3, 392.0}, {880.0, 659.3}, {1174.7, 1568.0}, {1975.5, 1318.5}};
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (const Change& c : changes)
        {
            WoodBank wood;
            wood.build(fs);
            const int change = int(0.5 * fs);
            std::vector<float> out;
            double phase = 0.0;
            for (int i = 0; i < change + int(0.2 * fs); ++i)
            {
                phase += 2.0 * test::kTestPi * (i < change ? c.fromHz : c.toHz) / fs;
                float l = float(0.1 * std::sin(phase)), r = l;
                wood.process(l, r);
                out.push_back(l);
            }
            const double before = test::toneAmplitude(out, fs, 0.4, 0.1, c.fromHz);
            const double after = test::toneAmplitude(out, fs, 0.56, 0.05, c.fromHz);
            EXPECT_LT(test::toDb(after / before), -30.0)
                << c.fromHz << " Hz to " << c.toHz << " Hz at " << fs << " Hz";
        }
}

TEST(WoodBank, PlainSignalGivesWayBelowTheSmoothingCorner)
{
    // Below the modes a low tone keeps only 0.2 of the plain signal; far above 4.5 kHz it passes whole.
    const double fs = 48000.0;
    WoodBank wood;
    wood.build(fs);
    auto stage = [&](float& l, float& r) { wood.process(l, r); };
    EXPECT_NEAR(test::sineGain(stage, 40.0, fs, 1.0), 0.2, 0.03);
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
