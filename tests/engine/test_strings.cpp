#include "DelayLine.h"
#include "FrictionContact.h"
#include "Pitch.h"
#include "StringQuad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostria
{
namespace
{
// ---- DelayLine --------------------------------------------------------------------------------------

TEST(DelayLine, ReadsCubicSignalsExactlyAtFractionalLengths)
{
    // Third-order Lagrange interpolation reproduces any cubic exactly, so every fractional read of a cubic
    // ramp must land on the polynomial's value at that delay.
    DelayLine line;
    line.allocate(64);
    auto signal = [](double t) { return float(0.001 * t * t * t - 0.05 * t * t + 0.3 * t + 1.0); };
    const int written = 100; // wraps the 64-sample ring
    for (int i = 0; i < written; ++i)
        line.write(signal(i / 8.0));
    for (float length : {2.0f, 2.25f, 3.5f, 7.75f, 17.125f, 40.0f, 59.9f})
    {
        const double expected = signal((written - length) / 8.0);
        EXPECT_NEAR(line.read(length), expected, 2e-4 * std::fabs(expected) + 1e-5) << length;
    }
}

TEST(DelayLine, SizesAreNextPowerOfTwoAndWritesFlushTinyValues)
{
    EXPECT_EQ(DelayLine::sizeFor(817), 1024u);
    EXPECT_EQ(DelayLine::sizeFor(512), 512u);
    EXPECT_EQ(DelayLine::sizeFor(513), 1024u);
    DelayLine line;
    line.allocate(8);
    line.write(1e-16f);
    line.write(-5e-16f);
    line.write(2e-15f);
    EXPECT_EQ(line.read(3.0f), 0.0f);
    EXPECT_EQ(line.read(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(line.read(1.0f), 2e-15f);
}

TEST(DelayLine, ALengthThatIsNotANumberReadsAFiniteTapInsideTheRing)
{
    DelayLine line;
    line.allocate(1024);
    for (int i = 0; i < 2000; ++i)
        line.write(float(i % 7) - 3.0f);
    for (float length : {std::nanf(""), INFINITY, -INFINITY, 3.0e38f, -3.0e38f})
    {
        const DelayLine::Tap tap = DelayLine::tapFor(length);
        EXPECT_LE(tap.offset, 3u) << length;
        for (float w : tap.w)
            EXPECT_TRUE(std::isfinite(w)) << length;
        EXPECT_TRUE(std::isfinite(line.read(tap))) << length;
    }
}

TEST(StringWaveguide, LineSizesAt88k2HoldTheLowestPitch)
{
    // a = floor(88200 / 110) = 801.
    StringWaveguide g;
    g.prepare(88200.0, 0);                                        // G
    EXPECT_EQ(g.line[StringWaveguide::kBtoFinger].size(), 1024u); // a + 16
    EXPECT_EQ(g.line[StringWaveguide::kFingerToB].size(), 1024u);
    EXPECT_EQ(g.line[StringWaveguide::kNut].size(), 1024u);
    EXPECT_EQ(g.line[StringWaveguide::kTorsionFinger].size(), 1024u);
    EXPECT_EQ(g.line[StringWaveguide::kBowBridge].size(), 512u); // (a + 8) / 3 + 8 = 277
    EXPECT_EQ(g.line[StringWaveguide::kTorsionBridge].size(), 512u);
    EXPECT_EQ(g.line[StringWaveguide::kAtoB].size(), 128u); // (a + 8) / 8 + 8 = 109
    EXPECT_EQ(g.line[StringWaveguide::kBtoA].size(), 128u);
}

// ---- FrictionContact --------------------------------------------------------------------------------

FrictionContact freshContact()
{
    FrictionContact c;
    c.setDefaults(96000.0, 24301u);
    return c;
}

TEST(FrictionContact, NoForceGivesNoCorrectionAndNeverSticks)
{
    FrictionContact c = freshContact();
    for (float dv : {0.0f, 1e-6f, -0.01f, 0.2f, -1.0f, 3.0f})
        for (int i = 0; i < 100; ++i)
        {
            EXPECT_EQ(c.friction(dv, 0.0f, 0.0f), 0.0f);
            EXPECT_FALSE(c.stuck);
            EXPECT_FLOAT_EQ(c.slip, std::fabs(dv));
        }
    EXPECT_EQ(c.heatFast + c.heatSlow, 0.0f) << "no force, no heating";
}

TEST(FrictionContact, SticksBelowBreakawayAndSlipsOnTheFrictionCurveAbove)
{
    const float force = 1.0f;
    FrictionContact c = freshContact();
    // A small velocity difference is taken up completely: the string moves with the bow.
    EXPECT_FLOAT_EQ(c.friction(0.3f, 0.25f, force), 0.05f);
    EXPECT_TRUE(c.stuck);
    // Staying stuck up to the static limit.
    EXPECT_FLOAT_EQ(c.friction(0.3f, 0.0f, force), 0.3f);
    EXPECT_TRUE(c.stuck);

    // Far beyond the limit it slips; the relative speed left over is the slip s, and the force carried
    // is F * mu(s) on the hyperbolic curve.
    for (float dv : {1.5f, -2.0f, 4.0f})
    {
        FrictionContact s = freshContact();
        const float r = s.friction(dv, 0.0f, force);
        ASSERT_FALSE(s.stuck) << dv;
        EXPECT_NEAR(std::fabs(dv) - std::fabs(r), s.slip, 1e-5f);
        EXPECT_GT(r * dv, 0.0f) << "the correction pulls the string toward the bow";
        const float mu = s.muDynamic + (s.muStatic - s.muDynamic) * s.slipRef / (s.slipRef + s.slip);
        EXPECT_NEAR(std::fabs(r), force * mu, 1e-4f) << dv;
    }
}

TEST(FrictionContact, HeatingLowersStaticFrictionByAtMostAQuarter)
{
    FrictionContact c = freshContact();
    const float initial = c.softenedStatic();
    EXPECT_FLOAT_EQ(initial, c.muStatic);
    float lowest = initial;
    for (int i = 0; i < 96000 * 2; ++i) // two seconds of hard slipping
    {
        c.friction(5.0f, 0.0f, 2.0f);
        lowest = std::min(lowest, c.softenedStatic());
    }
    const float span = c.muStatic - c.muDynamic;
    EXPECT_LT(lowest, c.muStatic - 0.1f * span) << "heat softens the rosin";
    EXPECT_GE(lowest, c.muStatic - 0.25f * span - 1e-6f);
    // It cools again once the bow stops pushing.
    for (int i = 0; i < 96000 * 3; ++i)
        c.friction(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(c.softenedStatic(), c.muStatic, 1e-3f);
}

// ---- StringWaveguide: loop length ---------------------------------------------------------------------

// Plucks a string with no bow and returns the pitch of its bridge wave.
double ringPitch(int k, double openHz, double f, double g, double rate = 96000.0)
{
    StringQuad s;
    s.prepare(rate);
    s.tune(k, openHz);
    s.design(k, f, g);
    std::vector<float> out;
    QuadDrive d;
    for (int i = 0; i < int(0.2 * rate); ++i)
    {
        d.pluck[k] = i < 20 ? 1.0f : 0.0f;
        out.push_back(s.stepLane(k, d));
    }
    return test::medianPitchHz(out, rate, 0.02, 0.2, 0.6 * std::min(f, openHz), 2.0 * std::max(f, openHz));
}

struct RingCase
{
    int string;
    double f, g, expected;
};

TEST(StringWaveguide, LoopAddsUpToThePlayedPeriod)
{
    const double a = 440.0;
    const RingCase cases[] = {
        {0, a * 4 / 9, 0.0, a * 4 / 9}, // open G: the finger junction is transparent
        {2, a, 0.0, a},                 // open A
        {3, a * 1.5, 0.0, a * 1.5},     // open E
        {2, 587.33, 100.0, 587.33},     // D5 stopped on the A string
        {1, 392.0, 100.0, 392.0},       // G4 stopped on the D string
        {3, 1567.98, 100.0, 1567.98},   // G6 stopped on the E string
        {2, 587.33, 0.0, a},            // no finger: the string stays open whatever the pitch
        {2, 400.0, 100.0, a},           // below the open string: the open length
    };
    for (const auto& c : cases)
    {
        const double open = a * (c.string == 0   ? 4.0 / 9
                                 : c.string == 1 ? 2.0 / 3
                                 : c.string == 2 ? 1.0
                                                 : 1.5);
        const double hz = ringPitch(c.string, open, c.f, c.g);
        EXPECT_NEAR(test::centsBetween(hz, c.expected), 0.0, 3.0)
            << "string " << c.string << " f " << c.f << " g " << c.g << " measured " << hz;
    }
}

TEST(StringWaveguide, FirmFingerReflectsAlmostEverything)
{
    // With a stopped note the nut side is nearly cut off: after a pluck it holds a tiny fraction of the
    // energy that the open string's nut side carries.
    auto nutEnergy = [](double g, double f)
    {
        StringQuad s;
        s.prepare(96000.0);
        s.tune(2, 440.0);
        s.design(2, f, g);
        QuadDrive d;
        double e = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            d.pluck[2] = i < 20 ? 1.0f : 0.0f;
            s.stepLane(2, d);
            e += double(s.nutState[2]) * s.nutState[2];
        }
        return e;
    };
    // D5 (587 Hz): a pitch whose nut side is no simple fraction of the played length, so that the nut side
    // does not ring in tune with it.
    EXPECT_LT(nutEnergy(100.0, 587.33), 0.01 * nutEnergy(0.0, 440.0));
}
} // namespace
} // namespace ostria
