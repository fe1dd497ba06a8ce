#include "DspUtil.h"
#include "StringQuad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostria
{
namespace
{
uint32_t bitsOf(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Two sets of four strings tuned and designed alike: one stepped side by side, the other one string at a
// time.
struct TwinStrings
{
    StringQuad lanes, solo;

    TwinStrings()
    {
        for (StringQuad* q : {&lanes, &solo})
        {
            q->prepare(96000.0);
            for (int k = 0; k < strings::kCount; ++k)
                q->tune(k, 440.0 * strings::openRatio[k]);
        }
    }

    void redesign(int k, double f, double g, float bowPos, float forceShareA)
    {
        for (StringQuad* q : {&lanes, &solo})
        {
            q->placeBow(k, bowPos, 0.1f + bowPos);
            q->setForceShareA(k, forceShareA); // below 1, contact B feels the bow too
            q->design(k, f, g);
        }
    }
};

// Stick and slip, the guide blended in and in full control, no force, tiny forces, plucks, fingered and
// open strings, grit: the strings side by side give the same bits as each string on its own.
TEST(StringQuad, StepsTheFourStringsBitForBitAsTheyStepAlone)
{
    TwinStrings t;
    Xorshift32 rng;
    rng.state = 0x9E3779B9u;
    const double fingerings[] = {0.0, 1.2, 100.0};
    const float blends[] = {0.0f, 0.0f, 0.3f, 1.0f};
    for (int i = 0; i < 40000; ++i)
    {
        if (i % 4000 == 0)
            for (int k = 0; k < strings::kCount; ++k)
                t.redesign(k, 440.0 * strings::openRatio[k] * (1.0 + 0.6 * rng.uniform()),
                           fingerings[rng.next() % 3], 0.04f + 0.1f * rng.uniform(),
                           rng.uniform() < 0.5f ? 1.0f : 0.6f);

        QuadDrive d;
        d.bodyFeed = 0.2f * rng.white();
        for (int k = 0; k < strings::kCount; ++k)
        {
            const uint32_t phase = uint32_t(i / 500 + k);
            d.bowVelocity[k] =
                (phase % 5 == 0 ? 0.0f : 0.3f) * (phase % 2 ? 1.0f : -1.0f) + 0.01f * rng.white();
            d.force[k] = phase % 7 == 0 ? 0.0f : phase % 7 == 1 ? 5e-7f : 3.0f + rng.uniform();
            d.guideBlend[k] = blends[phase % 4];
            d.guideStick[k] = rng.uniform() < 0.8f ? -1 : 0;
            d.coupling[k] = 0.5f;
            d.slipNoise[k] = 0.01f * rng.white();
            d.grit[k] = 0.02f;
            d.pluck[k] = (i % 3000) < 20 && k == (i / 3000) % 4 ? 1.0f : 0.0f;
        }

        float fromQuad[strings::kCount];
        t.lanes.step(d, fromQuad);
        for (int k = 0; k < strings::kCount; ++k)
        {
            const float alone = t.solo.stepLane(k, d);
            ASSERT_EQ(bitsOf(alone), bitsOf(fromQuad[k])) << "string " << k << " sample " << i;
            ASSERT_EQ(t.solo.contactAStuck(k), t.lanes.contactAStuck(k)) << "string " << k << " sample " << i;
            ASSERT_EQ(bitsOf(t.solo.torsionVelocity[k]), bitsOf(t.lanes.torsionVelocity[k]));
            ASSERT_EQ(bitsOf(t.solo.level(k)), bitsOf(t.lanes.level(k)));
        }
    }

    // Everything else the strings hold.
    for (int k = 0; k < strings::kCount; ++k)
    {
        for (bool b : {false, true})
        {
            const FrictionContact c = t.solo.contact(k, b), o = t.lanes.contact(k, b);
            EXPECT_EQ(c.stuck, o.stuck);
            EXPECT_EQ(bitsOf(c.slip), bitsOf(o.slip));
            EXPECT_EQ(bitsOf(c.heatFast), bitsOf(o.heatFast));
            EXPECT_EQ(bitsOf(c.heatSlow), bitsOf(o.heatSlow));
            EXPECT_EQ(bitsOf(c.grit), bitsOf(o.grit));
            EXPECT_EQ(bitsOf(c.staticLimit), bitsOf(o.staticLimit));
            EXPECT_EQ(c.seed, o.seed);
        }
        EXPECT_EQ(bitsOf(t.solo.bridgeState[k]), bitsOf(t.lanes.bridgeState[k]));
        EXPECT_EQ(bitsOf(t.solo.torsionBridgeState[k]), bitsOf(t.lanes.torsionBridgeState[k]));
        EXPECT_EQ(bitsOf(t.solo.torsionFingerState[k]), bitsOf(t.lanes.torsionFingerState[k]));
        EXPECT_EQ(bitsOf(t.solo.fingerStateN[k]), bitsOf(t.lanes.fingerStateN[k]));
        EXPECT_EQ(t.solo.position[k], t.lanes.position[k]);
        for (int j = 0; j < StringWaveguide::kLines; ++j)
        {
            // (Lines that live in their partner's ring have none of their own.)
            const DelayLine &a = t.solo.string[k].line[j], &b = t.lanes.string[k].line[j];
            ASSERT_EQ(a.ring.size(), b.ring.size());
            if (!a.ring.empty())
            {
                EXPECT_EQ(0, std::memcmp(a.ring.data(), b.ring.data(), a.ring.size() * sizeof(float)))
                    << "string " << k << " line " << j;
            }
        }
    }
}

// The design's own atan against the library's, over the whole range and across its reduction thresholds.
TEST(StringQuad, DesignArcTangentMatchesTheLibrary)
{
    double worst = 0.0, worstAt = 0.0;
    auto check = [&](double x)
    {
        const double want = std::atan(x), got = StringQuad::atanNonNegative(x);
        const double err = want == 0.0 ? std::fabs(got) : std::fabs(got - want) / want;
        if (err > worst) worst = err, worstAt = x;
    };
    for (double e = -12.0; e <= 12.0; e += 1.0 / 4096.0)
        check(std::pow(10.0, e));
    for (double edge : {0.0, 0.66, 1.0, 2.41421356237309504880})
        for (int i = -64; i <= 64; ++i)
            check(std::max(0.0, edge + i * 1e-15));
    EXPECT_LT(worst, 1e-15) << "at " << worstAt; // a few units in the last place
}

// Under vibrato the design runs every few samples with its pitch a hair apart: its force factor stays the
// float that pow gives.
TEST(StringQuad, DesignForceFactorIsThePowerLaw)
{
    StringQuad q;
    q.prepare(96000.0);
    Xorshift32 rng;
    for (int i = 0; i < 20000; ++i)
    {
        const int k = i % strings::kCount;
        if (i % 500 == 0) q.tune(k, 440.0 * strings::openRatio[k]);
        q.placeBow(k, 0.02f + 0.3f * rng.uniform(), 0.1f);
        q.design(k, 440.0 * strings::openRatio[k] * (1.0 + 4.0 * rng.uniform()),
                 rng.uniform() < 0.5 ? 0.0 : 100.0);
        const StringWaveguide& s = q.string[k];
        ASSERT_EQ(bitsOf(float(std::pow(double(s.betaEff) / 0.08, -1.25))), bitsOf(s.forceBetaFactor))
            << "beta " << s.betaEff;
    }
}

} // namespace
} // namespace ostria
