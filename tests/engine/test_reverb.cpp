#include "AllocationCounter.h"
#include "DspUtil.h"
#include "RoomReverb.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostria
{
namespace
{
constexpr double kFs = 48000.0;

struct RoomCase
{
    float room, t60, size;
};

TEST(RoomReverb, RoomSetsDecayAndSize)
{
    RoomReverb fresh(kFs);
    EXPECT_FLOAT_EQ(fresh.t60(), 2.0f);
    EXPECT_FLOAT_EQ(fresh.size(), 1.0f);

    // Out-of-range rooms hold the shortest decay and the size limits the rings are built for.
    const RoomCase cases[] = {{0.0f, 0.8f, 0.5f},
                              {1.0f, 3.5f, 1.8f},
                              {0.5f, 2.15f, 1.15f},
                              {-1.0f, 0.1f, 0.3f},
                              {2.0f, 6.2f, 2.0f}};
    for (const auto& c : cases)
    {
        RoomReverb r(kFs);
        r.setRoom(c.room);
        EXPECT_NEAR(r.t60(), c.t60, 1e-5f) << c.room;
        EXPECT_NEAR(r.size(), c.size, 1e-5f) << c.room;
        EXPECT_NEAR(r.lineDelay(0), c.size * 31.3 * kFs / 1000.0, 0.01) << c.room;
        EXPECT_NEAR(r.lineDelay(7), c.size * 73.1 * kFs / 1000.0, 0.01) << c.room;
        for (int i = 0; i < RoomReverb::kLines; ++i)
        {
            // Each trip round a line loses its share of 60 dB over t60.
            const double lossDb = -20.0 * std::log10(r.lineGain(i));
            EXPECT_NEAR(lossDb, 60.0 * r.lineDelay(i) / (c.t60 * kFs), 1e-3) << c.room << " line " << i;
        }
    }
}

// The wet part of the response to a unit impulse on both channels.
struct WetResponse
{
    std::vector<float> left, right;
};

WetResponse impulseResponse(RoomReverb& r, int n)
{
    WetResponse w{std::vector<float>(size_t(n)), std::vector<float>(size_t(n))};
    for (int i = 0; i < n; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        float l = x, rr = x;
        r.process(l, rr, 1.0f);
        w.left[size_t(i)] = l - x;
        w.right[size_t(i)] = rr - x;
    }
    return w;
}

TEST(RoomReverb, FirstArrivalsComeAfterTheShortestLine)
{
    for (float room : {0.0f, 0.37f, 1.0f})
    {
        RoomReverb r(kFs);
        r.setRoom(room);
        const int shortest = int(r.lineDelay(0));
        const WetResponse w = impulseResponse(r, shortest + 200);
        // The cubic read reaches two samples ahead of its read point; nothing may come earlier.
        for (int i = 0; i < shortest - 2; ++i)
        {
            ASSERT_EQ(w.left[size_t(i)], 0.0f) << "room " << room << " sample " << i;
            ASSERT_EQ(w.right[size_t(i)], 0.0f) << "room " << room << " sample " << i;
        }
        double early = 0.0;
        for (int i = shortest - 2; i < shortest + 4; ++i)
            early += std::fabs(w.left[size_t(i)]);
        EXPECT_GT(early, 1e-3) << room;
    }
}

TEST(RoomReverb, LeftAndRightTailsDiffer)
{
    RoomReverb r(kFs);
    r.setRoom(0.5f);
    const WetResponse w = impulseResponse(r, int(kFs));
    double ll = 0, rr = 0, lr = 0;
    for (size_t i = 0; i < w.left.size(); ++i)
    {
        ll += double(w.left[i]) * w.left[i];
        rr += double(w.right[i]) * w.right[i];
        lr += double(w.left[i]) * w.right[i];
    }
    ASSERT_GT(ll, 1e-3);
    ASSERT_GT(rr, 1e-3);
    // Comparable energy on both sides, but far from the same signal.
    EXPECT_NEAR(10.0 * std::log10(ll / rr), 0.0, 3.0);
    EXPECT_LT(std::fabs(lr) / std::sqrt(ll * rr), 0.5);
}

TEST(RoomReverb, MixZeroLeavesTheSignalUntouched)
{
    RoomReverb r(kFs);
    r.setRoom(1.0f);
    Xorshift32 rng;
    rng.state = 99;
    for (int i = 0; i < 20000; ++i)
    {
        const float xl = rng.white(), xr = rng.white();
        float l = xl, rr = xr;
        r.process(l, rr, 0.0f);
        ASSERT_EQ(l, xl) << i;
        ASSERT_EQ(rr, xr) << i;
    }
}

TEST(RoomReverb, TailDecaysSixtyDecibelsInTheRoomsT60)
{
    // The line gains set the decay exactly where the damping does not reach (below 500 Hz); over the
    // whole band the damped highs make the tail a little shorter.
    for (float room : {0.0f, 0.5f, 1.0f})
    {
        RoomReverb r(kFs);
        r.setRoom(room);
        const int n = int(1.5 * r.t60() * kFs);
        const WetResponse w = impulseResponse(r, n);
        std::vector<double> energy(static_cast<size_t>(n)), lowEnergy(static_cast<size_t>(n));
        const double c = 1.0 - std::exp(-2.0 * test::kTestPi * 500.0 / kFs);
        double l1 = 0, l2 = 0, r1 = 0, r2 = 0; // two one-pole low-passes per channel
        for (size_t i = 0; i < energy.size(); ++i)
        {
            energy[i] = double(w.left[i]) * w.left[i] + double(w.right[i]) * w.right[i];
            l1 += c * (w.left[i] - l1);
            l2 += c * (l1 - l2);
            r1 += c * (w.right[i] - r1);
            r2 += c * (r1 - r2);
            lowEnergy[i] = l2 * l2 + r2 * r2;
        }
        EXPECT_NEAR(test::schroederT60(energy, kFs), r.t60(), 0.2 * r.t60()) << "room " << room;
        EXPECT_NEAR(test::schroederT60(lowEnergy, kFs), r.t60(), 0.05 * r.t60()) << "room " << room;
    }
}

TEST(RoomReverb, ClearSilencesAndTailsFlushToZero)
{
    RoomReverb r(kFs);
    r.setRoom(0.0f);
    float l = 1.0f, rr = -1.0f;
    r.process(l, rr, 1.0f);
    // 0.8 s to -60 dB: well past 1e-15 after 8 s, where every state must be exactly zero.
    for (int i = 0; i < int(8 * kFs); ++i)
    {
        l = rr = 0.0f;
        r.process(l, rr, 1.0f);
    }
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(rr, 0.0f);

    r.process(l = 1.0f, rr = 1.0f, 1.0f);
    for (int i = 0; i < 5000; ++i)
        r.process(l = 0.0f, rr = 0.0f, 1.0f);
    r.clear();
    for (int i = 0; i < 5000; ++i)
    {
        r.process(l = 0.0f, rr = 0.0f, 1.0f);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(rr, 0.0f);
    }
}

TEST(RoomReverb, ExtremeInputStaysFiniteAndAllocatesNothing)
{
    for (double fs : {22050.0, 48000.0, 192000.0})
    {
        RoomReverb r(fs);
        r.setRoom(1.0f);
        Xorshift32 rng;
        rng.state = 7;
        float peak = 0.0f;
        test::ScopedAllocationCount allocations;
        for (int i = 0; i < int(2 * fs); ++i)
        {
            // Full-scale noise at 1e6, then a constant at the same level, then alternating signs.
            const float x = i < fs / 2 ? 1e6f * rng.white() : (i < fs ? 1e6f : ((i & 1) ? 1e6f : -1e6f));
            float l = x, rr = -x;
            r.process(l, rr, 1.0f);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(rr)) << fs << " " << i;
            peak = std::max({peak, std::fabs(l), std::fabs(rr)});
        }
        EXPECT_EQ(allocations.count(), 0u);
        EXPECT_LT(peak, 1e6f * 100.0f) << fs;
    }
}
} // namespace
} // namespace ostria
