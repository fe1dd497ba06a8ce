#include "Biquad.h"
#include "Decimator.h"
#include "EngineRender.h"
#include "OutputChain.h"
#include "SignalMeasure.h"
#include "ViolinEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ostria
{
namespace
{
TEST(Decimator, TapsSumToOneAndAreSymmetric)
{
    const auto& h = Decimator::taps();
    double sum = 0.0;
    for (float t : h)
        sum += t;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int i = 0; i < Decimator::kTaps; ++i)
        EXPECT_EQ(h[size_t(i)], h[size_t(Decimator::kTaps - 1 - i)]) << i;
    EXPECT_NEAR(h[31], 0.5f / float(sum), 1e-3);
    // Half-band: every other tap away from the centre is exactly zero (the polyphase form leaves them
    // out).
    for (int k = 2; k <= 30; k += 2)
        EXPECT_EQ(h[size_t(31 + k)], 0.0f) << k;
}

TEST(Decimator, ImpulsesThroughEitherSampleOfAPairGiveTheTaps)
{
    // After n more pairs, an impulse pushed as the pair's second sample sits at tap 62 - 2n, one pushed
    // as the first at tap 61 - 2n.
    const auto& h = Decimator::taps();
    for (int second = 0; second < 2; ++second)
    {
        Decimator d;
        for (int n = 0; n < 40; ++n)
        {
            const float y =
                n == 0 ? d.process(second ? 0.0f : 1.0f, second ? 1.0f : 0.0f) : d.process(0.0f, 0.0f);
            const int tap = (second ? 62 : 61) - 2 * n;
            EXPECT_EQ(y, tap >= 0 ? h[size_t(tap)] : 0.0f)
                << (second ? "second" : "first") << " sample, pair " << n;
        }
    }
}

TEST(Decimator, MatchesTheDirectConvolution)
{
    // The polyphase sum against all 63 taps applied in double precision, on noise: only float rounding
    // may differ (below -120 dB of full scale).
    const auto& h = Decimator::taps();
    Decimator d;
    std::vector<double> x;
    uint32_t state = 5;
    auto white = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    };
    double worst = 0.0;
    for (int n = 0; n < 5000; ++n)
    {
        const float a = white(), b = white();
        x.push_back(a);
        x.push_back(b);
        const double y = d.process(a, b);
        double want = 0.0;
        for (int m = 0; m < Decimator::kTaps; ++m)
        {
            const long i = long(x.size()) - Decimator::kTaps + m; // oldest first
            want += i >= 0 ? double(h[size_t(m)]) * x[size_t(i)] : 0.0;
        }
        worst = std::max(worst, std::fabs(y - want));
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(Decimator, PassesDcAtUnityGain)
{
    Decimator d;
    float y = 0.0f;
    for (int i = 0; i < 200; ++i)
        y = d.process(1.0f, 1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-5f);
}

TEST(Decimator, RejectsUpperHalfOfEngineBand)
{
    // 0.4 cycles per engine sample lies in the band that would fold into the host band.
    Decimator d;
    const double f = 0.4;
    double peak = 0.0;
    for (int i = 0; i < 4000; ++i)
    {
        const float a = float(std::sin(2 * 3.14159265358979 * f * (2 * i)));
        const float b = float(std::sin(2 * 3.14159265358979 * f * (2 * i + 1)));
        const float y = d.process(a, b);
        if (i > 100) peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_LT(peak, 0.001);
}

// The EQ shelves: at 0 dB the input passes untouched, and a gain set later starts from the states the
// full filter would have had, for either shelf and at the host rates the engine runs.
struct ShelfCase
{
    bool high;
    double rate, gainDb;
};

TEST(EqShelf, FlatPassesThroughAndAGainSetLaterContinuesAsTheFullFilter)
{
    const ShelfCase cases[] = {
        {false, 44100.0, 6.0}, {true, 48000.0, -9.5}, {false, 96000.0, -12.0}, {true, 192000.0, 12.0}};
    for (const ShelfCase& c : cases)
    {
        auto set = [&](Biquad& b, double db)
        {
            if (c.high)
                b.setHighShelf(c.rate, 4000.0, db);
            else
                b.setLowShelf(c.rate, 150.0, db);
        };
        Biquad skipping, full;
        set(skipping, 0.0);
        set(full, 0.0);
        ASSERT_TRUE(skipping.flat);
        full.flat = false; // the same coefficients, computed every sample
        float worstFlat = 0.0f;
        double worstAfter = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            if (i == 2000)
            {
                set(skipping, c.gainDb);
                set(full, c.gainDb);
                ASSERT_FALSE(skipping.flat);
            }
            const float x = 0.5f * std::sin(0.037f * float(i)) + 0.25f * std::sin(0.0031f * float(i) + 1.0f);
            const float a = skipping.process(x), b = full.process(x);
            if (i < 2000)
            {
                EXPECT_EQ(a, x) << "sample " << i;
                worstFlat = std::max(worstFlat, std::fabs(b - x));
            }
            else
                worstAfter = std::max(worstAfter, double(std::fabs(a - b)));
        }
        // The full arithmetic at 0 dB is the identity but for its rounding (a shelf's poles sit near DC).
        EXPECT_LT(worstFlat, 2e-4f) << "the full filter at 0 dB is the identity too";
        EXPECT_LT(worstAfter, 2e-4) << (c.high ? "high" : "low") << " shelf at " << c.rate;
    }
}

struct SoftClipCase
{
    float in, out;
};

TEST(SoftClip, KnownValues)
{
    const SoftClipCase cases[] = {{0.0f, 0.0f},
                                  {0.5f, 0.5f},
                                  {0.8f, 0.8f},
                                  {-0.8f, -0.8f},
                                  {3.0f, 0.8f + 0.19999999f * 11.0f / 12.0f},
                                  {-3.0f, -(0.8f + 0.19999999f * 11.0f / 12.0f)}};
    for (const auto& c : cases)
        EXPECT_NEAR(OutputChain::softClip(c.in), c.out, 1e-6f) << c.in;
    EXPECT_LT(OutputChain::softClip(1e30f), 1.0f);
    EXPECT_GT(OutputChain::softClip(-1e30f), -1.0f);
    EXPECT_LT(OutputChain::softClip(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(OutputChain::softClip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}
// A bow near the bridge is loud enough to reach the soft clip, which turns the wave's lopsided peaks into
// a slowly moving offset. Nothing below 10 Hz may leave the instrument: at least 80 dB under the output's
// level, over a note with its attack, at the host rates around the two oversampling modes.
TEST(OutputChain, NoInfrasoundEvenWhenTheSoftClipWorks)
{
    struct Case
    {
        double rate;
        float contact;
        int note, velocity;
    } const cases[] = {{48000.0, 0.5f, 55, 100}, {48000.0, 1.0f, 55, 127}, {48000.0, 1.0f, 69, 100},
                       {48000.0, 0.9f, 69, 127}, {48000.0, 1.0f, 88, 127}, {44100.0, 1.0f, 55, 127},
                       {96000.0, 1.0f, 69, 127}};
    for (const Case& c : cases)
    {
        EngineParams p = test::startupParams();
        p.contact = c.contact;
        test::EngineRig rig(c.rate, p);
        rig.send(test::midi::noteOn(c.note, c.velocity));
        const std::vector<float> out = rig.render(3.0);
        size_t n = 1;
        while (2 * n <= out.size())
            n *= 2;
        const std::vector<double> power = test::powerSpectrum(out, out.size() - n, n);
        double below = 0.0, total = 0.0, peak = 0.0;
        for (size_t k = 0; k < power.size(); ++k)
        {
            total += power[k];
            if (double(k) * c.rate / double(n) < 10.0) below += power[k];
        }
        for (float v : out)
            peak = std::max(peak, double(std::fabs(v)));
        const std::string where = "contact " + std::to_string(c.contact) + ", note " +
                                  std::to_string(c.note) + ", velocity " + std::to_string(c.velocity) +
                                  " at " + std::to_string(c.rate);
        EXPECT_LT(10.0 * std::log10(below / total + 1e-30), -80.0) << where;
        EXPECT_LT(peak, 1.0) << where;
    }
}
} // namespace
} // namespace ostria
