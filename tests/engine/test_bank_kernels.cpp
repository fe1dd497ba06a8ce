// The resonator banks' vector kernels against a plain scalar bank, for every instruction set this CPU
// runs, and the silence skipping of the banks and the reverb.
#include "BankKernels.h"
#include "BodyModes.h"
#include "DspUtil.h"
#include "EngineRender.h"
#include "ResonatorBank.h"
#include "RoomReverb.h"
#include "VoicingTable.h"
#include "WoodBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ostria
{
namespace
{
constexpr BankIsa kAllIsas[] = {BankIsa::sse2, BankIsa::avx2, BankIsa::avx512};

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Puts the best kernels back when a test that chose others ends.
struct BestKernelsAfterwards
{
    ~BestKernelsAfterwards() { selectBestBankKernels(); }
};

// The bank's arithmetic one resonator at a time, in the order the kernels promise: each output
// b*dx + a1*y1 + a2*y2, a resonator flushed when both states are below 1e-15, and the weighted outputs
// summed per position in the group of 8, group after group, then (s0 + s2) + (s1 + s3) with s_i the sum of
// positions i and i + 4. It never skips. Without `flush` the states are kept as computed and the bank
// reports itself live.
struct ScalarBank
{
    std::vector<float> b, a1, a2, y1, y2;

    explicit ScalarBank(int n) : b(size_t(n)), a1(size_t(n)), a2(size_t(n)), y1(size_t(n)), y2(size_t(n)) {}

    BankResult step(int groups, float dx, const float* const w[3], bool flush = true)
    {
        float acc[3][8] = {};
        bool live = false;
        for (int g = 0; g < groups; ++g)
            for (int j = 0; j < 8; ++j)
            {
                const size_t k = size_t(8 * g + j);
                const float s1 = y1[k], s2 = y2[k];
                const float y = b[k] * dx + a1[k] * s1 + a2[k] * s2;
                const bool flushed = flush && std::fabs(y) < kTiny && std::fabs(s1) < kTiny;
                y1[k] = flushed ? 0.0f : y;
                y2[k] = flushed ? 0.0f : s1;
                live = live || !flushed;
                for (int c = 0; c < 3; ++c)
                    acc[c][j] += w[c] != nullptr ? y1[k] * w[c][k] : y1[k];
            }
        BankResult r{{0.0f, 0.0f, 0.0f}, live};
        for (int c = 0; c < 3; ++c)
        {
            float s[4];
            for (int i = 0; i < 4; ++i)
                s[i] = acc[c][i] + acc[c][i + 4];
            r.sum[c] = (s[0] + s[2]) + (s[1] + s[3]);
        }
        return r;
    }
};

// A bank of stable resonators between 300 Hz and 20 kHz at 48 kHz (damped enough to die within a second),
// with mixed signs and gains, and the three weight rows of a body-like bank.
struct RandomBank
{
    static constexpr int kMax = 256;
    ResonatorBank<kMax> bank;
    ScalarBank scalar{kMax};
    alignas(64) float w[3][kMax] = {};

    explicit RandomBank(uint32_t seed)
    {
        Xorshift32 rng;
        rng.state = seed;
        for (int k = 0; k < kMax; ++k)
        {
            const double f = 300.0 * std::pow(66.0, double(rng.uniform()));
            const double q = 2.0 + 28.0 * double(rng.uniform());
            bank.set(k, designResonator(f, q, 48000.0, rng.white() * 3.0));
            scalar.b[size_t(k)] = bank.b[k];
            scalar.a1[size_t(k)] = bank.a1[k];
            scalar.a2[size_t(k)] = bank.a2[k];
            for (auto& row : w)
                row[k] = rng.white();
        }
    }
    BankArrays arrays() { return {bank.b, bank.a1, bank.a2, bank.y1, bank.y2}; }
};

// Noise bursts with silences long enough for every resonator to flush to zero in between.
float drive(int i, Xorshift32& rng)
{
    const int phase = i % 60000;
    if (phase < 300) return rng.white();
    if (phase == 300) return 1e-20f; // far below the flush threshold, but not zero
    return 0.0f;
}

struct KernelCase
{
    int groups;
    bool weighted;
    int flushPeriod; // 1: every sample; kFlushPeriod: as the banks flush
};

TEST(BankKernels, EveryInstructionSetMatchesTheScalarBankBitForBit)
{
    // Odd group counts take the AVX-512 variant's single-group tail; 29 is the radiation bank's count at
    // 48 kHz, 8 the body's, 13 the wood bank's.
    const KernelCase cases[] = {{1, false, 1},           {2, true, 1},
                                {3, false, 1},           {8, true, 1},
                                {8, false, 1},           {13, false, 1},
                                {13, true, 1},           {29, false, 1},
                                {32, true, 1},           {3, true, kFlushPeriod},
                                {8, true, kFlushPeriod}, {29, false, kFlushPeriod}};
    int checked = 0;
    for (BankIsa isa : kAllIsas)
    {
        const BankKernels* kernels = bankKernelsFor(isa);
        if (kernels == nullptr) continue; // this CPU lacks it
        ++checked;
        for (const KernelCase& c : cases)
        {
            RandomBank r(uint32_t(1234 + c.groups));
            const float* weights[3] = {nullptr, nullptr, nullptr};
            if (c.weighted)
                for (int k = 0; k < 3; ++k)
                    weights[k] = r.w[k];
            Xorshift32 rng;
            bool everQuiet = false;
            for (int i = 0; i < 120000; ++i)
            {
                const float dx = drive(i, rng);
                const bool flush = i % c.flushPeriod == 0;
                const BankResult want = r.scalar.step(c.groups, dx, weights, flush);
                const BankResult got = c.weighted ? kernels->stepWeighted(r.arrays(), c.groups, dx, r.w[0],
                                                                          r.w[1], r.w[2], flush)
                                                  : kernels->stepSum(r.arrays(), c.groups, dx, flush);
                const int sums = c.weighted ? 3 : 1;
                for (int s = 0; s < sums; ++s)
                    ASSERT_TRUE(sameBits(got.sum[s], want.sum[s]))
                        << kernels->name << " groups " << c.groups << " sum " << s << " sample " << i << ": "
                        << got.sum[s] << " != " << want.sum[s];
                ASSERT_EQ(got.live, want.live) << kernels->name << " groups " << c.groups << " sample " << i;
                everQuiet = everQuiet || !got.live;
            }
            for (int k = 0; k < 8 * c.groups; ++k)
            {
                ASSERT_TRUE(sameBits(r.bank.y1[k], r.scalar.y1[size_t(k)]))
                    << kernels->name << " state " << k;
                ASSERT_TRUE(sameBits(r.bank.y2[k], r.scalar.y2[size_t(k)]))
                    << kernels->name << " state " << k;
            }
            // The silences must have flushed the whole bank at least once, or the flush went unchecked.
            EXPECT_TRUE(everQuiet) << kernels->name << " groups " << c.groups;
        }
    }
    EXPECT_GE(checked, 1);
}

TEST(BankKernels, NotANumberIsNeverFlushed)
{
    for (BankIsa isa : kAllIsas)
    {
        const BankKernels* kernels = bankKernelsFor(isa);
        if (kernels == nullptr) continue;
        RandomBank r(7);
        r.bank.y1[5] = std::nanf("");
        const BankResult got = kernels->stepSum(r.arrays(), 1, 0.0f, true);
        EXPECT_TRUE(got.live) << kernels->name;
        EXPECT_TRUE(std::isnan(got.sum[0])) << kernels->name;
    }
}

// The render under the first instruction set becomes the reference; each later one must give its bits.
::testing::AssertionResult matchesTheFirst(std::vector<float>& reference, const std::vector<float>& render)
{
    if (reference.empty())
    {
        reference = render;
        return ::testing::AssertionSuccess();
    }
    if (render.size() != reference.size())
        return ::testing::AssertionFailure()
               << bankKernels().name << ": " << render.size() << " samples, not " << reference.size();
    for (size_t i = 0; i < render.size(); ++i)
        if (!sameBits(render[i], reference[i]))
            return ::testing::AssertionFailure() << bankKernels().name << " sample " << i;
    return ::testing::AssertionSuccess();
}

TEST(BankKernels, TheWholeEngineRendersTheSameOnEveryInstructionSet)
{
    // Bright strings and the wood body: the body, radiation and wood banks all run.
    const BestKernelsAfterwards restore;
    EngineParams p = test::startupParams();
    p.bodyVoicing = 2;
    p.reverbMix = 0.3f;
    std::vector<float> reference;
    for (BankIsa isa : kAllIsas)
    {
        if (!selectBankKernels(isa)) continue;
        test::EngineRig rig(48000.0, p);
        rig.send(test::midi::cc(11, 100));
        rig.send(test::midi::noteOn(69, 100));
        rig.send(test::midi::channelPressure(90));
        std::vector<float> right;
        std::vector<float> left = rig.render(0.4, &right);
        rig.send(test::midi::noteOn(76, 90));
        const std::vector<float> more = rig.render(0.3, &right);
        left.insert(left.end(), more.begin(), more.end());
        left.insert(left.end(), right.begin(), right.end());
        ASSERT_TRUE(matchesTheFirst(reference, left));
    }
}

TEST(BankKernels, ThePlayerStepsTheSameOnEveryInstructionSet)
{
    // The player's per-sample step follows the kernels' choice (AVX2 where the kernels are AVX2 or wider):
    // vibrato, a legato glide, a double stop, a pitch bend, a release, a pizzicato note and a natural
    // harmonic, each instruction set bit for bit.
    const BestKernelsAfterwards restore;
    std::vector<float> reference;
    for (BankIsa isa : kAllIsas)
    {
        if (!selectBankKernels(isa)) continue;
        test::EngineRig rig(44100.0);
        rig.send(test::midi::cc(11, 100));
        rig.send(test::midi::noteOn(69, 100));
        rig.send(test::midi::channelPressure(90));
        std::vector<float> right;
        std::vector<float> left = rig.render(0.3, &right);
        auto more = [&](double seconds)
        {
            const std::vector<float> l = rig.render(seconds, &right);
            left.insert(left.end(), l.begin(), l.end());
        };
        rig.send(test::midi::noteOn(73, 90)); // legato: glides on the A string
        rig.send(test::midi::noteOff(69));
        more(0.25);
        rig.send(test::midi::noteOn(62, 80)); // a double stop with the D string
        more(0.25);
        rig.send(test::midi::pitchBend(3000));
        more(0.15);
        rig.send(test::midi::noteOff(73));
        rig.send(test::midi::noteOff(62));
        more(0.2);
        EngineParams p = test::startupParams(); // then a pizzicato note and a natural harmonic
        p.articulation = int(Articulation::pizzicato);
        rig.apply(p);
        rig.send(test::midi::noteOn(67, 110));
        more(0.15);
        rig.send(test::midi::noteOff(67));
        p.articulation = int(Articulation::harmonics);
        rig.apply(p);
        rig.send(test::midi::noteOn(88, 100));
        more(0.2);
        left.insert(left.end(), right.begin(), right.end());
        ASSERT_TRUE(matchesTheFirst(reference, left));
    }
}

TEST(BankSilence, AQuietBankRespondsExactlyAsOneThatNeverSkipped)
{
    // The scalar bank never skips; the bank skips every sample of silence once all its states are zero.
    // The scalar bank flushes where the bank does: on every kFlushPeriod-th sample the bank computes.
    RandomBank r(99);
    const float* noWeights[3] = {nullptr, nullptr, nullptr};
    const int groups = 13;
    Xorshift32 rng;
    int quietSamples = 0, computed = 0;
    bool wokeUp = false;
    for (int i = 0; i < 120000; ++i)
    {
        // An impulse, a long silence, then noise.
        const float x = i == 0 ? 1.0f : (i >= 100000 ? rng.white() : 0.0f);
        const float dx = r.bank.drive(x);
        const bool skips = r.bank.isQuiet() && dx == 0.0f;
        const bool flush = !skips && ++computed % kFlushPeriod == 0;
        const float got = r.bank.stepSum(dx, groups);
        const float want = r.scalar.step(groups, dx, noWeights, flush).sum[0];
        ASSERT_TRUE(sameBits(got, want)) << "sample " << i << ": " << got << " != " << want;
        if (r.bank.isQuiet()) ++quietSamples;
        if (i == 100001) wokeUp = !r.bank.isQuiet();
    }
    EXPECT_GT(quietSamples, 10000); // the bank did go quiet and skip
    EXPECT_TRUE(wokeUp);
}

TEST(BankSilence, TheWoodBankGoesQuietAfterItsInputStops)
{
    WoodBank wood;
    wood.build(48000.0);
    EXPECT_TRUE(wood.modes.isQuiet());
    float l = 0.5f, r = -0.25f;
    wood.process(l, r);
    EXPECT_FALSE(wood.modes.isQuiet());
    for (int i = 0; i < 48000 * 5 && !wood.modes.isQuiet(); ++i)
    {
        l = r = 0.0f;
        wood.process(l, r);
    }
    EXPECT_TRUE(wood.modes.isQuiet());
}

TEST(BankSilence, AQuietBodyRespondsExactlyAsAFreshOne)
{
    // Once everything in the body has died away, it skips its work; what it then does with new input
    // and hiss must be exactly what a freshly built body does.
    VoicingTable table;
    BodyModes used, fresh;
    used.build(BodyModes::kSeed, 96000.0, 1.0f, table);
    fresh.build(BodyModes::kSeed, 96000.0, 1.0f, table);
    float l, r;
    used.step(1.0f, 0.0f, l, r);
    int silent = 0;
    while (!(used.modes.isQuiet() && used.isOutputQuiet()) && silent < 96000 * 20)
    {
        used.step(0.0f, 0.0f, l, r);
        ++silent;
    }
    ASSERT_TRUE(used.modes.isQuiet() && used.isOutputQuiet()) << "the body never died away";
    for (int i = 0; i < 1000; ++i) // skipped; the hiss still passes
    {
        used.step(0.0f, i % 2 ? 1e-3f : -0.0f, l, r);
        ASSERT_EQ(used.feedSignal(), 0.0f);
        ASSERT_TRUE(sameBits(l, i % 2 ? 1e-3f : 0.0f) && sameBits(r, l)) << i;
    }
    Xorshift32 rng;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = i < 5000 ? rng.white() : 0.0f, hiss = i < 5000 ? 1e-4f * rng.white() : 0.0f;
        float la, ra, lb, rb;
        used.step(x, hiss, la, ra);
        fresh.step(x, hiss, lb, rb);
        ASSERT_TRUE(sameBits(la, lb) && sameBits(ra, rb) && sameBits(used.feedSignal(), fresh.feedSignal()))
            << "sample " << i;
    }
}

TEST(BankSilence, TheBodyDoesNotSkipWhileAnyStateRings)
{
    // One body decays on exact zeros (and may skip), the other on an input far too small to matter
    // (1e-30) that never lets it skip: their outputs must agree all the way down. Between two flushes the
    // tiny input leaves states of its own size (about 1e-32 at the outputs), so they agree to 1e-24: a
    // body that skipped while a mode still rang above the flush threshold (1e-15) would differ by more.
    VoicingTable table;
    BodyModes zeros, tiny;
    zeros.build(BodyModes::kSeed, 96000.0, 1.0f, table);
    tiny.build(BodyModes::kSeed, 96000.0, 1.0f, table);
    Xorshift32 rng;
    bool skipped = false;
    for (int i = 0; i < 96000 * 6; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        float la, ra, lb, rb;
        zeros.step(x, 0.0f, la, ra);
        tiny.step(x + 1e-30f * (0.5f + 0.5f * rng.uniform()) * (rng.uniform() < 0.5f ? -1.0f : 1.0f), 0.0f,
                  lb, rb);
        const float worst = std::max(
            {std::fabs(la - lb), std::fabs(ra - rb), std::fabs(zeros.feedSignal() - tiny.feedSignal())});
        ASSERT_LE(worst, 1e-24f) << "sample " << i << ": " << la << " " << lb;
        skipped = skipped || (zeros.modes.isQuiet() && zeros.isOutputQuiet());
    }
    EXPECT_TRUE(skipped);
}

// The wet response of a reverb to an impulse, over n samples.
std::vector<float> impulseTail(RoomReverb& reverb, int n)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = i == 0 ? -0.5f : 0.0f;
        reverb.process(l, r, 1.0f);
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

TEST(ReverbSilence, AQuietReverbRespondsExactlyAsAFreshOne)
{
    for (float room : {0.0f, 1.0f})
    {
        RoomReverb used(48000.0), fresh(48000.0);
        used.setRoom(room);
        fresh.setRoom(room);
        EXPECT_TRUE(used.isQuiet());
        Xorshift32 rng;
        for (int i = 0; i < 4800; ++i)
        {
            float l = rng.white(), r = rng.white();
            used.process(l, r, 0.5f);
        }
        EXPECT_FALSE(used.isQuiet());
        int silent = 0;
        while (!used.isQuiet() && silent < 48000 * 40)
        {
            float l = 0.0f, r = 0.0f;
            used.process(l, r, 0.5f);
            ++silent;
        }
        ASSERT_TRUE(used.isQuiet()) << "room " << room << ": the tail never flushed to zero";
        for (int i = 0; i < 48000; ++i) // skipped
        {
            float l = 0.0f, r = 0.0f;
            used.process(l, r, 0.5f);
            ASSERT_TRUE(sameBits(l, 0.0f) && sameBits(r, 0.0f));
        }
        // The sign of a zero input passes as the full computation gives it (+0).
        float nl = -0.0f, nr = -0.0f;
        used.process(nl, nr, 0.5f);
        EXPECT_TRUE(sameBits(nl, 0.0f) && sameBits(nr, 0.0f));

        const std::vector<float> a = impulseTail(used, 48000), b = impulseTail(fresh, 48000);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(sameBits(a[i], b[i])) << "room " << room << " sample " << i / 2;
        EXPECT_FALSE(used.isQuiet());
    }
}

TEST(ReverbSilence, ATinyValueStillInALineKeepsTheReverbAwake)
{
    // An input just above the flush threshold leaves values near 1e-15 in the lines after everything
    // else has flushed to zero; the reverb may not fall quiet before the longest line has delivered them.
    RoomReverb reverb(48000.0);
    reverb.setRoom(1.0f);
    const int longest = int(reverb.lineDelay(RoomReverb::kLines - 1));
    int lastHeard = -1;
    for (int i = 0; i < longest + 2000; ++i)
    {
        float l = i == 0 ? 2e-14f : 0.0f, r = l;
        reverb.process(l, r, 1.0f);
        if (l != 0.0f || r != 0.0f) lastHeard = i;
    }
    EXPECT_GE(lastHeard, longest - 2);
}

} // namespace
} // namespace ostria
