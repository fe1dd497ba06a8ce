#include "DspUtil.h"
#include "StringQuad.h"
#include "StringWaveguide.h"

#include <gtest/gtest.h>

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

// Four strings tuned and designed alike, one set stepped one by one, the other side by side.
struct TwinStrings
{
    StringWaveguide solo[strings::kCount];
    StringWaveguide lanes[strings::kCount];
    StringQuad quad;

    TwinStrings()
    {
        for (int k = 0; k < strings::kCount; ++k)
            for (StringWaveguide* s : {&solo[k], &lanes[k]})
            {
                s->prepare(96000.0, k);
                s->tune(440.0 * strings::openRatio[k], k);
            }
        quad.pull(lanes);
    }

    void redesign(int k, double f, double g, float bowPos, float forceShareA)
    {
        for (StringWaveguide* s : {&solo[k], &lanes[k]})
        {
            s->bowPos = bowPos;
            s->forceShareA = forceShareA; // below 1, contact B feels the bow too
            s->design(f, g);
        }
        quad.load(k, lanes[k]);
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
        t.quad.step(t.lanes, d, fromQuad);
        for (int k = 0; k < strings::kCount; ++k)
        {
            StringWaveguide& s = t.solo[k];
            const float alone = stepFromLane(s, d, k);
            ASSERT_EQ(bitsOf(alone), bitsOf(fromQuad[k])) << "string " << k << " sample " << i;
            ASSERT_EQ(s.contactA.stuck, t.lanes[k].contactA.stuck) << "string " << k << " sample " << i;
            ASSERT_EQ(bitsOf(s.torsionVelocity), bitsOf(t.lanes[k].torsionVelocity));
            ASSERT_EQ(bitsOf(s.level()), bitsOf(t.lanes[k].level()));
        }
    }

    // Everything else the strings hold, once the quad has handed it back.
    t.quad.push(t.lanes);
    for (int k = 0; k < strings::kCount; ++k)
    {
        const StringWaveguide &a = t.solo[k], &b = t.lanes[k];
        for (const FrictionContact* c : {&a.contactA, &a.contactB})
        {
            const FrictionContact& o = c == &a.contactA ? b.contactA : b.contactB;
            EXPECT_EQ(c->stuck, o.stuck);
            EXPECT_EQ(bitsOf(c->slip), bitsOf(o.slip));
            EXPECT_EQ(bitsOf(c->heatFast), bitsOf(o.heatFast));
            EXPECT_EQ(bitsOf(c->heatSlow), bitsOf(o.heatSlow));
            EXPECT_EQ(bitsOf(c->grit), bitsOf(o.grit));
            EXPECT_EQ(c->seed, o.seed);
        }
        for (int j = 0; j < StringWaveguide::kLines; ++j)
        {
            EXPECT_EQ(a.line[j].index, b.line[j].index);
            EXPECT_EQ(0, std::memcmp(a.line[j].ring.data(), b.line[j].ring.data(),
                                     a.line[j].ring.size() * sizeof(float)))
                << "string " << k << " line " << j;
        }
    }
}

} // namespace
} // namespace ostria
