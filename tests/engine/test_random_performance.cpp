/*
 * Stress-tests the violin engine with random MIDI performances and checks that steady playing
 * never allocates. randomPerformance drives an EngineRig with bursts of random events (notes,
 * controllers, pressure, bends, whole parameter sets from randomParams) between renders of random
 * length, asserting after each render that the output is finite, the running peak stays under 1.0
 * and the strings' levels are finite. It then releases everything, switches resonance off and runs
 * until the strings fall below 1e-4 and, at one rate, to exact zero. The RealTime test counts heap
 * allocations over a fixed cycle of notes, chords, MPE and low-key events after one warm-up block.
 */
#include "AllocationCounter.h"
#include "DspUtil.h"
#include "EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostria
{
namespace
{
using test::EngineRig;
using test::startupParams;
namespace midi = test::midi;

// Exact rest means every string's level, its bridge, torsion and finger states and every
// delay-line sample equal 0.0f; any tiny residue, denormals included, counts as still ringing.
bool stringsAreExactlySilent(const ViolinPlayer& p)
{
    const StringQuad& s = p.stringSet();
    for (int k = 0; k < strings::kCount; ++k)
    {
        if (s.level(k) != 0.0f || s.bridgeState[k] != 0.0f || s.torsionBridgeState[k] != 0.0f ||
            s.torsionFingerState[k] != 0.0f || s.fingerStateN[k] != 0.0f)
            return false;
        for (const DelayLine& l : s.string[k].line)
            for (float v : l.ring)
                if (v != 0.0f) return false;
    }
    return true;
}

// A cheap per-block check of each string's level and torsion velocity only; the delay lines are
// scanned only by the silence check.
bool stringsAreFinite(const ViolinPlayer& p)
{
    for (int k = 0; k < strings::kCount; ++k)
        if (!std::isfinite(p.stringSet().level(k)) || !std::isfinite(p.stringSet().torsionVelocity[k]))
            return false;
    return true;
}

// Starts from the start-up parameters, so fields not drawn here keep their defaults.
EngineParams randomParams(Xorshift32& rng)
{
    auto p = startupParams();
    p.bowControl = int(rng.next() % 7);
    // 70 % of draws keep choice 0; the rest pick 0 to 4 uniformly.
    p.stringChoice = rng.uniform() < 0.7f ? 0 : int(rng.next() % 5);
    p.articulation = rng.uniform() < 0.7f ? 0 : int(rng.next() % 3);
    p.vibratoDepth = rng.uniform();
    p.vibratoRateHz = 3.0f + 5.0f * rng.uniform();
    p.vibratoDelaySec = 2.0f * rng.uniform();
    p.contact = rng.uniform();
    // The product of two uniforms leans toward short glides: the mean is 0.25 × 600 = 150 ms.
    p.glideMs = 600.0f * rng.uniform() * rng.uniform();
    p.bowingCleanness = rng.uniform();
    // One draw feeds all three grit fields, so they always move together along the grit mappings.
    const float g = rng.uniform();
    p.gritFriction = grit::friction(g);
    p.gritLevel = grit::level(g);
    p.gritBite = grit::bite(g);
    p.bowWeight = 2.0f * rng.uniform() - 1.0f;
    p.attack = 0.25f + 3.75f * rng.uniform();
    p.release = 0.25f + 3.75f * rng.uniform();
    p.velocityCurve = 2.0f * rng.uniform() - 1.0f;
    p.bendRange = float(rng.next() % 13);
    p.mpeBendRange = float(1 + rng.next() % 96);
    // 80 % of draws keep 440 Hz; the rest tune A4 anywhere from 415 to 466 Hz.
    p.a4Hz = rng.uniform() < 0.8f ? 440.0f : 415.0f + 51.0f * rng.uniform();
    p.resonance = rng.uniform();
    p.balanceOn = rng.uniform() < 0.5f;
    p.bodyVoicing = int(rng.next() % 3);
    return p;
}

// Random notes, chords, controllers, bends, MPE channels, key switches and settings, rendered in calls
// of 1 to 4096 samples: the output stays finite and inside the soft clip, and after the last note the
// strings fall inaudible and (checked at one rate, as it takes the longest) come to exact rest.
void randomPerformance(double rate, uint32_t seed, double seconds, bool untilExactZero)
{
    EngineRig rig(rate);
    ViolinPlayer& pl = rig.player();
    Xorshift32 rng;
    rng.state = seed;
    std::vector<float> left(4096), right(4096);
    std::vector<int> held;
    float peak = 0.0f;
    const long total = long(seconds * rate);
    for (long done = 0; done < total;)
    {
        // Zero to three events before each render, so some renders run with no new input.
        const int events = int(rng.next() % 4);
        for (int e = 0; e < events; ++e)
        {
            const float u = rng.uniform();
            // Each event picks its own channel 1 to 16, spreading notes and per-channel controls
            // over all MPE channels.
            const int channel = 1 + int(rng.next() % 16);
            if (u < 0.35f)
            {
                // 5 % of note-ons hit the low keys 24 to 26, the range the RealTime test sends for
                // pizzicato and its neighbours; the rest span 40 to 109.
                const int note = rng.uniform() < 0.05f ? 24 + int(rng.next() % 3) : 40 + int(rng.next() % 70);
                rig.send(midi::noteOn(note, int(rng.next() % 128), channel));
                // Duplicates are allowed; the list only lets note-offs pick a note that was
                // switched on.
                held.push_back(note);
            }
            else if (u < 0.6f && !held.empty())
            {
                const size_t i = rng.next() % held.size();
                rig.send(midi::noteOff(held[i], int(rng.next() % 128), channel));
                held.erase(held.begin() + long(i));
            }
            else if (u < 0.75f)
            {
                // Modulation, breath, expression and 74 appear twice, so they come twice as often
                // as sustain, 120, 123 and volume.
                static constexpr int kControllers[] = {1, 2, 11, 64, 74, 1, 2, 11, 74, 120, 123, 7};
                rig.send(midi::cc(kControllers[rng.next() % 12], int(rng.next() % 128), channel));
            }
            else if (u < 0.82f)
                rig.send(midi::channelPressure(int(rng.next() % 128), channel));
            else if (u < 0.9f)
                rig.send(midi::pitchBend(int(rng.next() % 16384) - 8192, channel));
            else if (u < 0.95f)
                rig.apply(randomParams(rng));
            else if (u < 0.97f)
                rig.engine->setModWheel(rng.uniform());
            else if (u < 0.99f)
                rig.engine->setPitchBend(2.0f * rng.uniform() - 1.0f);
            else
                rig.engine->setStandardMidi(rng.uniform() < 0.5f);
        }
        // Mostly block-sized calls, sometimes tiny ones.
        const int n = std::min<long>(
            rng.uniform() < 0.3f ? 1 + int(rng.next() % 16) : 1 + int(rng.next() % 4096), total - done);
        std::fill(left.begin(), left.begin() + n, 0.0f);
        std::fill(right.begin(), right.begin() + n, 0.0f);
        rig.engine->renderRange(left.data(), right.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE(std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)]))
                << "rate " << rate << " at sample " << done + i;
            peak = std::max({peak, std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])});
        }
        // The peak is a running maximum over the whole performance, so one loud sample anywhere
        // fails every later block.
        ASSERT_LT(peak, 1.0f) << "rate " << rate;
        ASSERT_TRUE(stringsAreFinite(pl)) << "rate " << rate << " at sample " << done;
        done += n;
    }

    // Everything released, no sympathetic ringing: the strings fall to exact zeros.
    rig.send(midi::cc(64, 0));
    // All notes off on every channel, since note-ons were spread over all sixteen.
    for (int ch = 1; ch <= 16; ++ch)
        rig.send(midi::cc(123, 0, ch));
    // With resonance at 0 nothing keeps re-exciting the open strings, so their decay can reach
    // zero.
    auto quiet = startupParams();
    quiet.resonance = 0.0f;
    rig.apply(quiet);
    // Open strings lose only about 0.4 % per round trip, so the last traces take half a minute to reach
    // exact zero while they are inaudible after a few seconds. Once no string is bowed, the strings no
    // longer hear the body (sympathy 0) and the player alone carries them, which is cheaper to run.
    auto loudest = [&pl]
    {
        float m = 0.0f;
        for (int k = 0; k < strings::kCount; ++k)
            m = std::max(m, pl.stringLevel(k));
        return m;
    };
    double waited = 0.0, inaudibleAfter = -1.0;
    // A quarter second in samples at the engine's own rate, matching the 0.25 s steps of the other
    // branch.
    const int quarter = int(0.25 * rig.engine->getEngineRate());
    // Stops at exact rest, after a 60 s cap, or, when exact zero is not required, as soon as the
    // strings are inaudible.
    while (!stringsAreExactlySilent(pl) && waited < 60.0 && (untilExactZero || inaudibleAfter < 0.0))
    {
        // While the bow rests or sounds or any note is held the full engine renders; otherwise
        // only the player is stepped with zero input.
        if (pl.bowState().isResting() || pl.bowState().level() > 0.0f || pl.heldNotes().count() > 0)
            rig.skip(0.25);
        else
        {
            float bridge = 0.0f, hiss = 0.0f;
            for (int i = 0; i < quarter; ++i)
                pl.step(0.0f, bridge, hiss);
        }
        waited += 0.25;
        // -80 dB at the string, far below audibility after the body and the volume.
        if (inaudibleAfter < 0.0 && loudest() < 1e-4f) inaudibleAfter = waited;
    }
    if (untilExactZero)
    {
        EXPECT_TRUE(stringsAreExactlySilent(pl))
            << "rate " << rate << " still ringing after " << waited << " s";
        ::testing::Test::RecordProperty("exact_zero_after_ms_" + std::to_string(int(rate)),
                                        int(waited * 1000));
    }
    // inaudibleAfter stays -1 if the strings never fell below 1e-4 inside the loop, failing here.
    EXPECT_GE(inaudibleAfter, 0.0);
    EXPECT_LE(inaudibleAfter, 15.0) << "rate " << rate;
    ::testing::Test::RecordProperty("inaudible_after_ms_" + std::to_string(int(rate)),
                                    int(inaudibleAfter * 1000));
}

TEST(RandomPerformance, FiniteBoundedAndSilentAfterwardsAt44k1)
{
    randomPerformance(44100.0, 0x1234567u, 5.0, false);
}
TEST(RandomPerformance, FiniteBoundedAndSilentAfterwardsAt48k)
{
    // Only the 48 kHz run waits for exact zero; the others stop once the strings are inaudible.
    randomPerformance(48000.0, 0xBADC0DEu, 5.0, true);
}
TEST(RandomPerformance, FiniteBoundedAndSilentAfterwardsAt96k)
{
    randomPerformance(96000.0, 0x5EED5u, 5.0, false);
}

TEST(RealTime, NoAllocationWhileNotesChordsAndControllersFlow)
{
    EngineRig rig(48000.0);
    auto p = startupParams();
    p.bowControl = 0;
    rig.apply(p);
    float l[512], r[512];
    auto block = [&]
    {
        std::fill(l, l + 512, 0.0f);
        std::fill(r, r + 512, 0.0f);
        rig.engine->renderRange(l, r, 512);
    };
    // Warm-up block so set-up done on the first render is not counted.
    block(); // anything lazily set up happens before counting
    test::ScopedAllocationCount count;
    for (int round = 0; round < 3; ++round)
    {
        rig.send(midi::noteOn(67, 100));
        block();
        rig.send(midi::noteOn(74, 90)); // legato with glide
        rig.send(midi::cc(1, 90));
        rig.send(midi::cc(11, 100));
        block();
        rig.send(midi::noteOff(67));
        rig.send(midi::noteOff(74));
        for (int n : {55, 62, 71}) // a chord
            rig.send(midi::noteOn(n, 110));
        block();
        block();
        rig.send(midi::noteOn(81, 100, 3)); // an MPE note with pressure and bend
        rig.send(midi::channelPressure(80, 3));
        rig.send(midi::pitchBend(3000, 3));
        rig.send(midi::cc(74, 20, 3));
        block();
        rig.send(midi::noteOn(25, 100)); // pizzicato
        rig.send(midi::noteOn(88, 100));
        block();
        // Note 24 just before all-notes-off exercises a low-key event racing a full release within
        // one block.
        rig.send(midi::noteOn(24, 100));
        rig.send(midi::cc(123, 0));
        block();
    }
    // Any allocation during the three rounds, across every event kind above, fails the test.
    EXPECT_EQ(count.count(), 0u);
}
} // namespace
} // namespace ostria
