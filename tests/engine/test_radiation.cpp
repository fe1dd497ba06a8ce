#include "AllocationCounter.h"
#include "BodyModes.h"
#include "DspUtil.h"
#include "RadiationBank.h"
#include "SignalMeasure.h"
#include "TurnedSigns.h"
#include "VoicingTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostria
{
namespace
{
constexpr uint32_t kRadiationSeed = BodyModes::kSeed ^ RadiationBank::kSeedXor;

// The bank is large; tests keep it on the heap as the engine does.
std::unique_ptr<RadiationBank> buildBank(int voicing, double fs, uint32_t seed = kRadiationSeed)
{
    VoicingTable table;
    table.load(voicing);
    auto bank = std::make_unique<RadiationBank>();
    bank->build(seed, fs, table);
    return bank;
}

std::vector<float> impulseResponse(RadiationBank& bank, int n)
{
    std::vector<float> ir(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        bank.process(l, r);
        ir[size_t(i)] = l;
    }
    return ir;
}

TEST(RadiationBank, ModeCountFollowsRateAndVoicing)
{
    struct Case
    {
        double fs;
        int voicing;
        int modes;
        double lowestHz;
    };
    const Case cases[] = {
        {22050.0, 0, 214, 450.0},                           // fmax = 0.45 fs = 9922.5 Hz
        {48000.0, 0, 227, 450.0},                           // fmax = 12 kHz
        {48000.0, 1, 163, 1600.0},                          // "Mellow": 56 per octave from 1600 Hz
        {96000.0, 2, 227, 450.0},  {8000.0, 1, 66, 1600.0}, // fmax = 3600 Hz
    };
    for (const auto& c : cases)
    {
        const auto bank = buildBank(c.voicing, c.fs);
        EXPECT_EQ(bank->modeCount(), c.modes) << c.fs << " " << c.voicing;
        EXPECT_EQ(bank->groups, (c.modes + 7) / 8);
        const double fmax = std::min(0.45 * c.fs, 12000.0);
        const double spacing = std::pow(fmax / c.lowestHz, 1.0 / c.modes);
        // Jitter keeps each mode within 0.4 of a spacing of its slot, and the order ascending.
        EXPECT_GE(bank->modeHz[0], c.lowestHz * std::pow(spacing, 0.1) * 0.9999);
        EXPECT_LE(bank->modeHz[0], c.lowestHz * std::pow(spacing, 0.9) * 1.0001);
        for (int k = 1; k < bank->modeCount(); ++k)
            ASSERT_GT(bank->modeHz[k], bank->modeHz[k - 1]) << k;
        EXPECT_LT(bank->modeHz[bank->modeCount() - 1], fmax);
        // Padding resonators are silent.
        for (int k = bank->modeCount(); k < 8 * bank->groups; ++k)
            EXPECT_EQ(bank->modes.b[k], 0.0f) << k;
    }
}

TEST(RadiationBank, NoBandLeavesTheSignalUntouched)
{
    // At 3 kHz the band would end at 1350 Hz, below "Mellow"'s 1600 Hz start.
    const auto bank = buildBank(1, 3000.0);
    EXPECT_TRUE(bank->empty());
    Xorshift32 rng;
    rng.state = 5;
    for (int i = 0; i < 1000; ++i)
    {
        const float xl = rng.white(), xr = rng.white();
        float l = xl, r = xr;
        bank->process(l, r);
        ASSERT_EQ(l, xl);
        ASSERT_EQ(r, xr);
    }
}

TEST(RadiationBank, BuildIsDeterministicForSeedAndRate)
{
    const auto same = [](const RadiationBank& a, const RadiationBank& b)
    {
        const size_t bytes = sizeof(float) * RadiationBank::kMaxModes;
        return a.count == b.count && std::memcmp(a.modes.b, b.modes.b, bytes) == 0 &&
               std::memcmp(a.modes.a1, b.modes.a1, bytes) == 0 &&
               std::memcmp(a.modes.a2, b.modes.a2, bytes) == 0;
    };
    const auto a = buildBank(0, 48000.0), b = buildBank(0, 48000.0);
    EXPECT_TRUE(same(*a, *b));
    EXPECT_FALSE(same(*a, *buildBank(0, 44100.0)));
    EXPECT_FALSE(same(*a, *buildBank(0, 48000.0, kRadiationSeed + 1)));
    // A rebuild over a used bank gives the same bank as a fresh one.
    VoicingTable mellow;
    mellow.load(1);
    auto c = buildBank(0, 48000.0);
    c->build(kRadiationSeed, 48000.0, mellow);
    VoicingTable bright;
    c->build(kRadiationSeed, 48000.0, bright);
    EXPECT_TRUE(same(*a, *c));
}

// The engine designs every voicing's bank ahead and hands it over by copying the whole object.
static_assert(std::is_trivially_copyable_v<RadiationBank>, "a radiation bank is a plain value");

TEST(RadiationBank, TurnedSignsFollowTheTableWhereTheModesAreTheSearchedOnes)
{
    // From about 26.7 kHz up the bank's modes end at 12 kHz and are the same at every rate: the tabulated
    // signs turn there. Below it (22.05 kHz) the bank has other modes and keeps the signs as drawn.
    struct Case
    {
        int voicing;
        double fs;
        bool turns;
    } const cases[] = {
        {0, 44100.0, true}, {1, 48000.0, true}, {2, 96000.0, true}, {0, 192000.0, true}, {0, 22050.0, false}};
    for (const auto& c : cases)
    {
        VoicingTable table;
        table.load(c.voicing);
        const TurnedSigns* t = turnedSigns(c.voicing, BodyModes::kSeed);
        ASSERT_NE(t, nullptr);
        auto turned = std::make_unique<RadiationBank>(), drawn = std::make_unique<RadiationBank>();
        turned->build(kRadiationSeed, c.fs, table);
        drawn->build(kRadiationSeed, c.fs, table, ModeSigns::asDrawn);
        EXPECT_EQ(turned->signsTurned, c.turns ? t->radiationCount : 0) << c.voicing << " " << c.fs;
        ASSERT_EQ(turned->modeCount(), drawn->modeCount());
        for (int k = 0; k < turned->modeCount(); ++k)
        {
            const bool listed = c.turns && std::find(t->radiation, t->radiation + t->radiationCount, k) !=
                                               t->radiation + t->radiationCount;
            // The played bank may weaken a mode (a notch it would cut), never strengthen or turn it.
            const float want = (listed ? -1.0f : 1.0f) * drawn->modes.b[k];
            EXPECT_TRUE(turned->modes.b[k] * want >= 0.0f && std::fabs(turned->modes.b[k]) <= std::fabs(want))
                << c.voicing << " " << c.fs << " mode " << k << ": " << turned->modes.b[k] << " against "
                << want;
            EXPECT_EQ(turned->modes.a1[k], drawn->modes.a1[k]);
        }
    }
}

// Notches (the total at a mode's centre against the total without that mode) deeper than `floorRatio`,
// and the deepest ratio found.
std::pair<int, double> deepNotches(const RadiationBank& bank, double floorRatio)
{
    int count = 0;
    double deepest = 1e9;
    for (int k = 0; k < bank.modeCount(); ++k)
    {
        const double f = bank.modeHz[k];
        const std::complex<double> total = bank.responseAt(f), own = bank.modeResponseAt(k, f);
        const std::complex<double> rest = total - own;
        if ((rest * std::conj(own)).real() >= 0.0) continue; // the mode adds to what surrounds it
        const double ratio = std::abs(total) / std::abs(rest);
        deepest = std::min(deepest, ratio);
        if (ratio < floorRatio) ++count;
    }
    return {count, deepest};
}

TEST(RadiationBank, NoModeCutsADeepNotchIntoWhatSurroundsIt)
{
    // A mode whose sign opposes the direct path and about as large as it cancels it at its centre; a note
    // there all but vanished. In the bank the engine plays no mode cuts deeper than the floor (a little
    // slack for the float coefficients and for neighbours weakened after it); as drawn, many do.
    for (int voicing = 0; voicing < 3; ++voicing)
        for (double fs : {44100.0, 48000.0, 96000.0})
        {
            VoicingTable table;
            table.load(voicing);
            auto played = std::make_unique<RadiationBank>(), drawn = std::make_unique<RadiationBank>();
            played->build(kRadiationSeed, fs, table);
            drawn->build(kRadiationSeed, fs, table, ModeSigns::asDrawn);
            const auto [count, deepest] = deepNotches(*played, 0.9 * RadiationBank::kNotchFloor);
            EXPECT_EQ(count, 0) << "voicing " << voicing << " at " << fs << " Hz: deepest " << deepest;
            if (voicing != 1) // Mellow's direct path is strong enough that its modes seldom cancel it
            {
                EXPECT_GT(deepNotches(*drawn, 0.9 * RadiationBank::kNotchFloor).first, 10)
                    << "voicing " << voicing << " at " << fs << " Hz";
            }
        }
}

TEST(RadiationBank, ModesRestoreThePowerTheDirectPathRemoves)
{
    // Above the first corner the direct path falls to 0.4 (Bright) or 0.85 (Mellow); the modes bring
    // the mean power in every band of the radiation range back to about 1. The refinement does that for
    // the signs as drawn; the few signs turned afterwards (so that every note keeps its fundamental) keep
    // each mode's power but change how neighbours add up, and lift the mean a little (Mellow: +1.1 dB).
    for (const ModeSigns signs : {ModeSigns::asDrawn, ModeSigns::turned})
        for (int voicing : {0, 1})
        {
            const double fs = 48000.0;
            VoicingTable table;
            table.load(voicing);
            auto bank = std::make_unique<RadiationBank>();
            bank->build(kRadiationSeed, fs, table, signs);
            const std::vector<float> ir = impulseResponse(*bank, int(fs));
            const double lo = bank->modeHz[0] * 1.2, hi = bank->modeHz[bank->modeCount() - 1] / 1.2;
            // Third-octave bands, each averaged over 40 log-spaced frequencies. The modes are random, so
            // single bands scatter by a dB or two; the whole range sits near 0 dB.
            const bool turned = signs == ModeSigns::turned;
            double total = 0.0;
            int bands = 0;
            for (double band = lo; band * std::pow(2.0, 1.0 / 3.0) <= hi; band *= std::pow(2.0, 1.0 / 3.0))
            {
                double power = 0.0;
                for (int j = 0; j < 40; ++j)
                    power += std::norm(test::responseAt(ir, band * std::pow(2.0, (j + 0.5) / 120.0), fs));
                EXPECT_NEAR(10.0 * std::log10(power / 40.0), 0.0, 2.5)
                    << "voicing " << voicing << " band " << band << (turned ? " turned" : " as drawn");
                total += power / 40.0;
                ++bands;
            }
            ASSERT_GT(bands, 5);
            EXPECT_NEAR(10.0 * std::log10(total / bands), 0.0, turned ? 1.5 : 1.0)
                << "voicing " << voicing << (turned ? " turned" : " as drawn");
        }
}

TEST(RadiationBank, ExtremeInputStaysFiniteAndBuildsAllocateNothing)
{
    for (double fs : {22050.0, 48000.0, 192000.0})
    {
        auto bank = std::make_unique<RadiationBank>();
        VoicingTable tables[3];
        for (int v = 0; v < 3; ++v)
            tables[v].load(v);
        {
            test::ScopedAllocationCount allocations;
            for (const auto& t : tables)
                bank->build(kRadiationSeed, fs, t);
            EXPECT_EQ(allocations.count(), 0u);
        }
        Xorshift32 rng;
        rng.state = 11;
        float peak = 0.0f;
        for (int i = 0; i < int(fs); ++i)
        {
            const float x =
                i < fs / 3 ? 1e5f * rng.white() : (i < 2 * fs / 3 ? 1e5f : ((i & 1) ? 1e5f : -1e5f));
            float l = x, r = i % 3 == 0 ? -x : x;
            bank->process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << fs << " " << i;
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
        }
        EXPECT_LT(peak, 1e5f * 50.0f) << fs;
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < int(5 * fs); ++i)
            bank->process(l = 0.0f, r = 0.0f);
        for (int k = 0; k < RadiationBank::kMaxModes; ++k)
            ASSERT_EQ(bank->modes.y1[k], 0.0f) << fs << " mode " << k;
    }
}
} // namespace
} // namespace ostria
