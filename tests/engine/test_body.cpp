#include "AllocationCounter.h"
#include "BodyModes.h"
#include "DspUtil.h"
#include "SignalMeasure.h"
#include "TurnedSigns.h"
#include "VoicingTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace ostria
{
namespace
{
bool sameCoefficients(const BodyModes& a, const BodyModes& b)
{
    const auto same = [](const float* x, const float* y)
    { return std::memcmp(x, y, sizeof(float) * 64) == 0; };
    return same(a.modes.b, b.modes.b) && same(a.modes.a1, b.modes.a1) && same(a.modes.a2, b.modes.a2) &&
           same(a.feedGain, b.feedGain) && same(a.leftGain, b.leftGain) && same(a.rightGain, b.rightGain);
}

TEST(BodyModes, BuildIsDeterministicForSeedAndRate)
{
    VoicingTable table;
    BodyModes a, b;
    a.build(BodyModes::kSeed, 96000.0, 0.0f, table);
    b.build(BodyModes::kSeed, 96000.0, 0.0f, table);
    EXPECT_TRUE(sameCoefficients(a, b));

    struct Case
    {
        uint32_t seed;
        double rate;
    };
    const Case others[] = {{BodyModes::kSeed, 88200.0}, {BodyModes::kSeed + 1, 96000.0}};
    for (const auto& c : others)
    {
        BodyModes o;
        o.build(c.seed, c.rate, 0.0f, table);
        EXPECT_FALSE(sameCoefficients(a, o)) << c.seed << " " << c.rate;
    }

    // Seed 0 behaves as seed 1 instead of drawing zeros for ever.
    BodyModes z, one;
    z.build(0, 96000.0, 0.0f, table);
    one.build(1, 96000.0, 0.0f, table);
    EXPECT_TRUE(sameCoefficients(z, one));
}

// The engine designs every voicing's body ahead and hands it over by copying the whole object.
static_assert(std::is_trivially_copyable_v<BodyModes>, "a body is a plain value");

TEST(BodyModes, TurnedSignsChangeOnlyWhatTheListenerHears)
{
    // For the engine's seed the build turns the output signs tabulated for the voicing, and nothing else:
    // the strings hear the same feed, and every mode keeps its frequency, quality and level.
    for (int voicing = 0; voicing < 3; ++voicing)
    {
        VoicingTable table;
        table.load(voicing);
        BodyModes turned, drawn;
        turned.build(BodyModes::kSeed, 96000.0, 0.0f, table);
        drawn.build(BodyModes::kSeed, 96000.0, 0.0f, table, ModeSigns::asDrawn);
        const TurnedSigns* t = turnedSigns(voicing, BodyModes::kSeed);
        ASSERT_NE(t, nullptr);
        ASSERT_GT(t->bodyCount, 0);
        EXPECT_EQ(turned.signsTurned, t->bodyCount);
        EXPECT_EQ(drawn.signsTurned, 0);
        for (int k = 0; k < BodyModes::kModes; ++k)
        {
            const bool listed = std::find(t->body, t->body + t->bodyCount, k) != t->body + t->bodyCount;
            const float sign = listed ? -1.0f : 1.0f;
            EXPECT_EQ(turned.leftGain[k], sign * drawn.leftGain[k]) << voicing << " mode " << k;
            EXPECT_EQ(turned.rightGain[k], sign * drawn.rightGain[k]) << voicing << " mode " << k;
            EXPECT_EQ(turned.feedGain[k], drawn.feedGain[k]) << voicing << " mode " << k;
            EXPECT_EQ(turned.modes.b[k], drawn.modes.b[k]) << voicing << " mode " << k;
            EXPECT_EQ(turned.modes.a1[k], drawn.modes.a1[k]) << voicing << " mode " << k;
        }
        // The table was searched for the engine's seed; another seed's modes keep their drawn signs.
        BodyModes other;
        other.build(BodyModes::kSeed + 1, 96000.0, 0.0f, table);
        EXPECT_EQ(other.signsTurned, 0);
    }
}

TEST(BodyModes, ModesSpanTheBodyRangeWithTheMainModesFirst)
{
    VoicingTable table;
    BodyModes body;
    body.build(BodyModes::kSeed, 96000.0, 0.0f, table);
    const float mainHz[4] = {275.0f, 470.0f, 540.0f, 405.0f};
    const float mainQ[4] = {15.0f, 30.0f, 40.0f, 25.0f};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(body.modeHz[k], mainHz[k]);
        EXPECT_EQ(body.modeQ[k], mainQ[k]);
        EXPECT_EQ(body.leftGain[k], body.rightGain[k]);
    }
    for (int k = 4; k < BodyModes::kModes; ++k)
    {
        EXPECT_GE(body.modeHz[k], 250.0f);
        EXPECT_LE(body.modeHz[k], 10000.0f);
        EXPECT_GT(body.modeHz[k], body.modeHz[k - 1] * (k == 4 ? 0.0f : 1.0f)) << k; // ascending
        // Right is 0.7..1.3 of left, same sign.
        const float ratio = body.rightGain[k] / body.leftGain[k];
        EXPECT_GE(ratio, 0.7f);
        EXPECT_LE(ratio, 1.3f);
        EXPECT_GT(body.feedGain[k], 0.0f);
    }
}

TEST(BodyModes, Mode540FeedsBackOnlyWithItsFeedbackGain)
{
    // The 540 Hz mode's feed gain is 1.8 x `modeFeedback`; in use it is 0.
    VoicingTable table;
    const double rate = 96000.0;
    double feedAt540[2] = {};
    for (int v = 0; v < 2; ++v)
    {
        BodyModes body;
        body.build(BodyModes::kSeed, rate, float(v), table);
        EXPECT_FLOAT_EQ(body.feedGain[2], 1.8f * v);
        double sum = 0.0;
        const int n = int(rate);
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            body.step(float(std::sin(2.0 * test::kTestPi * 540.0 * i / rate)), 0.0f, l, r);
            if (i > n / 2) sum += double(body.feedSignal()) * body.feedSignal();
        }
        feedAt540[v] = std::sqrt(sum / (n / 2));
    }
    // With the feedback gain 1 the mode dominates the feed at its own frequency.
    EXPECT_GT(test::toDb(feedAt540[1] / feedAt540[0]), 20.0);
}

TEST(BodyModes, OutputHighPassRemovesTheLowEnd)
{
    // Below the 300 Hz fourth-order high-pass nothing should come out but the direct sound's small share.
    VoicingTable table;
    const double rate = 96000.0;
    BodyModes body;
    body.build(BodyModes::kSeed, rate, 0.0f, table);
    auto stage = [&](float& l, float& r) { body.step(l, 0.0f, l, r); };
    const double low = test::sineGain(stage, 40.0, rate, 1.0);
    const double bodyBand = test::sineGain(stage, 2500.0, rate, 1.0);
    EXPECT_LT(test::toDb(low), -50.0);
    EXPECT_GT(test::toDb(bodyBand / low), 50.0);
}

TEST(BodyModes, HissReachesBothChannelsUnfiltered)
{
    VoicingTable table;
    BodyModes body;
    body.build(BodyModes::kSeed, 96000.0, 0.0f, table);
    float l, r;
    body.step(0.0f, 0.25f, l, r);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, 0.25f);
}

TEST(BodyModes, ExtremeInputStaysFiniteThenFlushesToZero)
{
    VoicingTable table;
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        BodyModes body;
        body.build(BodyModes::kSeed, rate, 1.0f, table);
        Xorshift32 rng;
        rng.state = 3;
        float peak = 0.0f;
        test::ScopedAllocationCount allocations;
        for (int i = 0; i < int(rate); ++i)
        {
            // Loud noise, a constant, then a full-rate square wave.
            const float x =
                i < rate / 3 ? 1e5f * rng.white() : (i < 2 * rate / 3 ? 1e5f : ((i & 1) ? 1e5f : -1e5f));
            float l, r;
            body.step(x, 0.0f, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r) && std::isfinite(body.feedSignal()))
                << rate << " " << i;
            peak = std::max({peak, std::fabs(l), std::fabs(r), std::fabs(body.feedSignal())});
        }
        EXPECT_LT(peak, 1e5f * 100.0f) << rate;
        // The slowest mode falls 60 dB in well under a second; after 8 s of silence every state is zero.
        float l = 1.0f, r = 1.0f;
        for (int i = 0; i < int(8 * rate); ++i)
            body.step(0.0f, 0.0f, l, r);
        EXPECT_EQ(allocations.count(), 0u);
        EXPECT_EQ(l, 0.0f) << rate;
        EXPECT_EQ(r, 0.0f) << rate;
        EXPECT_EQ(body.feedSignal(), 0.0f) << rate;
        for (int k = 0; k < BodyModes::kModes; ++k)
            ASSERT_EQ(body.modes.y1[k], 0.0f) << k;
    }
}
} // namespace
} // namespace ostria
