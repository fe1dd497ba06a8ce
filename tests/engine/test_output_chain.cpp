#include "Decimator.h"
#include "ViolinEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    // Half-band: every other tap away from the centre is zero.
    for (int k = 2; k <= 30; k += 2)
        EXPECT_NEAR(h[size_t(31 + k)], 0.0f, 1e-7f) << k;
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
        if (i > 100)
            peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_LT(peak, 0.001);
}

struct SoftClipCase
{
    float in, out;
};

TEST(SoftClip, KnownValues)
{
    const SoftClipCase cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.8f, 0.8f}, {-0.8f, -0.8f},
                                  {3.0f, 0.8f + 0.19999999f * 11.0f / 12.0f}, {-3.0f, -(0.8f + 0.19999999f * 11.0f / 12.0f)}};
    for (const auto& c : cases)
        EXPECT_NEAR(ViolinEngine::softClip(c.in), c.out, 1e-6f) << c.in;
    EXPECT_LT(ViolinEngine::softClip(1e30f), 1.0f);
    EXPECT_GT(ViolinEngine::softClip(-1e30f), -1.0f);
    EXPECT_LT(ViolinEngine::softClip(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(ViolinEngine::softClip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}
} // namespace
} // namespace ostria
