#include "SignalMeasure.h"
#include "VoicingShelf.h"
#include "VoicingTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostria
{
namespace
{
bool sameValues(const VoicingTable& a, const VoicingTable& b)
{
    for (int i = 0; i < VoicingTable::kCurvePoints; ++i)
        if (a.bodyCurveDb[i] != b.bodyCurveDb[i]) return false;
    return a.shelfPerBowLevel == b.shelfPerBowLevel && a.shelfPerBrightness == b.shelfPerBrightness &&
           a.shelfPerContact == b.shelfPerContact && a.radiationLowestHz == b.radiationLowestHz &&
           a.directGainFirst == b.directGainFirst && a.directGainSecond == b.directGainSecond &&
           a.radiationModesPerOctave == b.radiationModesPerOctave && a.radiationQPerHz == b.radiationQPerHz &&
           a.directFirstCornerHz == b.directFirstCornerHz;
}

TEST(VoicingTable, FreshTableIsBrightAndMellowHasNoShelf)
{
    VoicingTable fresh;
    VoicingTable bright;
    bright.load(0);
    EXPECT_TRUE(sameValues(fresh, bright));
    VoicingTable other;
    other.load(1);
    EXPECT_FALSE(sameValues(fresh, other)) << "the comparison sees a different row";

    struct Case
    {
        int voicing;
        bool shelf;
        float lowestRadiationHz, modesPerOctave;
    };
    const Case cases[] = {{0, true, 450.0f, 48.0f}, {1, false, 1600.0f, 56.0f}, {2, true, 450.0f, 48.0f}};
    for (const auto& c : cases)
    {
        VoicingTable t;
        t.load(c.voicing);
        EXPECT_EQ(t.loaded, c.voicing);
        EXPECT_EQ(t.shelfActive(), c.shelf) << c.voicing;
        EXPECT_EQ(t.radiationLowestHz, c.lowestRadiationHz) << c.voicing;
        EXPECT_EQ(t.radiationModesPerOctave, c.modesPerOctave) << c.voicing;
    }
    VoicingTable mellow;
    mellow.load(1);
    EXPECT_EQ(mellow.shelfPerBowLevel, 0.0f);
    EXPECT_EQ(mellow.shelfPerBrightness, 0.0f);
    EXPECT_EQ(mellow.shelfPerContact, 0.0f);
}

TEST(VoicingTable, OutOfRangeVoicingReadsTheNearestTable)
{
    // The engine compares `loaded` with the requested value, so it must keep what was asked for.
    VoicingTable high, steel;
    high.load(7);
    steel.load(2);
    EXPECT_EQ(high.loaded, 7);
    EXPECT_TRUE(sameValues(high, steel));
    VoicingTable low;
    low.load(-3);
    EXPECT_EQ(low.radiationLowestHz, 450.0f);
}

TEST(VoicingTable, GainCurveInterpolatesInDecibelsOnALogFrequencyAxis)
{
    VoicingTable t; // Bright
    struct Case
    {
        double hz, db;
    };
    const double p4 = 60.0 * std::pow(2.0, 0.65 * 4), p5 = 60.0 * std::pow(2.0, 0.65 * 5);
    const Case cases[] = {
        {60.0, -16.5},                            // first point
        {p4, 11.7},                               // a curve point
        {std::sqrt(p4 * p5), 0.5 * (11.7 + 0.1)}, // halfway in octaves between two points
        {20.0, -16.5},                            // below the curve: first value holds
        {20000.0, -12.4},                         // above the curve: last value holds
        {60.0 * std::pow(2.0, 0.65 * 10.5), 0.5 * (-3.0 - 12.4)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(test::toDb(t.gain(c.hz)), c.db, 1e-4) << c.hz;
    EXPECT_EQ(t.gain(0.0), t.gain(60.0));
}

// A shelf driven to a steady target by the given bow level, "tone" + pressure and contact.
struct ShelfCase
{
    float bowTarget, tonePlusPressure, contact, expectedDb;
};

TEST(VoicingShelf, GainAboveTheCornerIsTheSquareOfM)
{
    const double fs = 48000.0;
    VoicingTable table; // Bright: 15 dB per bow level, 6 per tone, 6 per contact
    const ShelfCase cases[] = {
        {0.6f, 0.0f, 0.5f, 15.0f * 0.45f},   // full bow level
        {0.05f, 0.0f, 0.5f, 15.0f * -0.55f}, // bow at its lowest
        {0.325f, 0.5f, 0.75f, 15.0f * (0.5f - 0.55f) + 3.0f + 3.0f},
        {0.6f, 2.0f, 1.0f, 12.0f},    // "tone" clamps to 1; +18.75 dB caps at +12
        {0.05f, -1.0f, 0.0f, -12.0f}, // below -12 dB the shelf holds -12
    };
    for (const auto& c : cases)
    {
        VoicingShelf shelf;
        shelf.prepare(fs);
        shelf.updateTarget(table, c.bowTarget, c.tonePlusPressure, c.contact);
        EXPECT_NEAR(test::toDb(double(shelf.target()) * shelf.target()), c.expectedDb, 0.01) << c.bowTarget;
        auto stage = [&](float& l, float& r) { shelf.process(l, r); };
        // Well above the 3 kHz corner the shelf gives m^2; well below it passes at unity.
        EXPECT_NEAR(test::toDb(test::sineGain(stage, 20000.0, fs)), c.expectedDb, 0.3) << c.bowTarget;
        EXPECT_NEAR(test::toDb(test::sineGain(stage, 100.0, fs)), 0.0, 0.1) << c.bowTarget;
    }
}

TEST(VoicingShelf, BowLevelHoldsWhileTheBowIsLifted)
{
    VoicingTable table;
    VoicingShelf shelf;
    shelf.prepare(48000.0);
    shelf.updateTarget(table, 0.6f, 0.0f, 0.5f);
    const float playing = shelf.target();
    shelf.updateTarget(table, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(shelf.target(), playing);
    shelf.updateTarget(table, -0.2f, 0.0f, 0.5f);
    EXPECT_EQ(shelf.target(), playing);
    shelf.updateTarget(table, 0.05f, 0.0f, 0.5f);
    EXPECT_LT(shelf.target(), playing);
}

TEST(VoicingShelf, FollowsItsTargetWithAThirtyMillisecondGlide)
{
    const double fs = 48000.0;
    VoicingTable table;
    VoicingShelf shelf;
    shelf.prepare(fs);
    EXPECT_EQ(shelf.current(), 1.0f); // flat at rest
    shelf.updateTarget(table, 0.6f, 0.0f, 0.5f);
    const float target = shelf.target();
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < int(0.03 * fs); ++i)
        shelf.process(l = 0.0f, r = 0.0f);
    // One time constant covers 1 - 1/e of the way.
    EXPECT_NEAR((shelf.current() - 1.0f) / (target - 1.0f), 1.0 - std::exp(-1.0), 0.01);
}
} // namespace
} // namespace ostria
