// The engine's sleep: once its whole state is at rest it skips the model and writes zeros, and any input
// wakes it with everything that runs free (noise, clocks, vibrato) exactly where it would have been.
#include "EngineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace ostria
{
namespace
{
using test::EngineRig;
using test::MidiBytes;
namespace midi = test::midi;

constexpr int kBlock = 256;

// Two engines fed the same input: `sleeper` gets a snapshot at every block start, as the processor gives
// it, and so may sleep; `awake` gets one only when it changes, so it never checks for rest and renders
// every sample. Whatever the sleeper skips must not change a bit of what it plays.
struct Pair
{
    explicit Pair(double rate, const EngineParams& p = test::startupParams())
        : sleeper(rate, p), awake(rate, p), params(p)
    {
    }

    void send(MidiBytes m)
    {
        sleeper.send(m);
        awake.send(m);
    }
    void apply(const EngineParams& p)
    {
        params = p;
        sleeper.apply(p);
        awake.apply(p);
    }
    // Renders blocks; returns the index of the first sample where the two differ (-1: none). Counts the
    // blocks the sleeper rendered asleep.
    long render(double seconds)
    {
        const int blocks = int(seconds * sleeper.rate() / kBlock);
        long firstDifference = -1;
        for (int b = 0; b < blocks; ++b)
        {
            sleeper.apply(params);
            float l[2][kBlock] = {}, r[2][kBlock] = {};
            sleeper.engine->renderRange(l[0], r[0], kBlock);
            awake.engine->renderRange(l[1], r[1], kBlock);
            if (sleeper.engine->isAsleep()) ++blocksAsleep;
            if (firstDifference < 0 &&
                (std::memcmp(l[0], l[1], sizeof l[0]) != 0 || std::memcmp(r[0], r[1], sizeof r[0]) != 0))
                firstDifference = long(b) * kBlock;
            for (int i = 0; i < kBlock; ++i)
                if (l[1][i] != 0.0f || r[1][i] != 0.0f) lastSound = rendered + i;
            rendered += kBlock;
        }
        return firstDifference;
    }
    // Renders until the sleeper sleeps (at most `limit` seconds); the seconds it took.
    double renderUntilAsleep(double limit)
    {
        const long start = rendered;
        while (!sleeper.engine->isAsleep() && double(rendered - start) < limit * sleeper.rate())
            EXPECT_EQ(render(double(kBlock) / sleeper.rate()), -1) << "at sample " << rendered;
        return double(rendered - start) / sleeper.rate();
    }

    EngineRig sleeper, awake;
    EngineParams params;
    long rendered = 0, lastSound = -1, blocksAsleep = 0;
};

struct WakeCase
{
    const char* name;
    // Applied to the pair at a block start while the sleeper sleeps; then a note follows.
    std::function<void(Pair&)> wake;
};

const std::vector<WakeCase>& wakeCases()
{
    static const std::vector<WakeCase> cases = {
        {"note", [](Pair&) {}},
        {"controller", [](Pair& p) { p.send(midi::cc(1, 90)); }},
        {"pitch bend", [](Pair& p) { p.send(midi::pitchBend(2500)); }},
        {"mpe expression",
         [](Pair& p)
         {
             p.send(midi::cc(74, 100, 2));
             p.send(midi::channelPressure(70, 2));
             p.send(midi::pitchBend(-1200, 2));
         }},
        {"wheel",
         [](Pair& p)
         {
             p.sleeper.engine->setPitchBend(0.3f);
             p.awake.engine->setPitchBend(0.3f);
         }},
        {"parameter change",
         [](Pair& p)
         {
             EngineParams q = p.params;
             q.vibratoRateHz = 6.5f;
             p.apply(q);
         }},
        {"preset or state",
         [](Pair& p)
         {
             EngineParams q = p.params;
             q.stringsVoicing = 1;
             q.bodyVoicing = 2;
             q.reverbMix = 0.35f;
             q.roomSize = 0.8f;
             q.vibratoDepth = 0.6f;
             q.bassDb = 2.0f;
             p.apply(q);
         }},
    };
    return cases;
}

// Plays a note with vibrato and reverb, lets it ring out until the engine sleeps, then for every kind of
// input: sleeps a while, wakes, plays a note, and is reset (a host's reset) back to rest. Both engines
// must agree on every sample throughout: the tail is never cut and the note after each sleep is the
// never-sleeping engine's, bit for bit.
TEST(Sleep, NoteAfterSleepIsBitIdenticalForEveryWakeAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(std::to_string(int(rate)) + " Hz");
        EngineParams p = test::startupParams();
        p.reverbMix = 0.25f;
        p.vibratoDepth = 0.5f;
        p.bodyVoicing = 2; // the bow's drift moves the strings' design even while they are silent
        Pair pair(rate, p);
        pair.send(midi::noteOn(69, 100));
        ASSERT_EQ(pair.render(0.6), -1);
        EXPECT_FALSE(pair.sleeper.engine->isAsleep());
        pair.send(midi::noteOff(69));
        const double toSleep = pair.renderUntilAsleep(60.0);
        ASSERT_TRUE(pair.sleeper.engine->isAsleep()) << "still awake after " << toSleep << " s";
        // It sleeps only after the never-sleeping engine's last sound.
        EXPECT_LT(pair.lastSound, pair.rendered);

        for (const WakeCase& c : wakeCases())
        {
            SCOPED_TRACE(c.name);
            pair.params = p;
            ASSERT_EQ(pair.render(0.3), -1);
            EXPECT_TRUE(pair.sleeper.engine->isAsleep());

            c.wake(pair);
            pair.send(midi::noteOn(64, 90, 2));
            EXPECT_FALSE(pair.sleeper.engine->isAsleep());
            EXPECT_EQ(pair.render(0.6), -1);
            EXPECT_GT(pair.lastSound, pair.rendered - kBlock); // the note plays

            pair.sleeper.engine->reset();
            pair.awake.engine->reset();
            pair.apply(p);
            pair.renderUntilAsleep(60.0);
            ASSERT_TRUE(pair.sleeper.engine->isAsleep());
        }
    }
}

// Everything the sleeper advances while asleep (noise lanes and their generator, vibrato clock and phase,
// rosin noise, the strings' design under the bow's drift) matches the never-sleeping engine value for
// value after a long sleep, for blocks that fill the noise's batches exactly, leave a remainder, or are
// shorter than a batch, with and without the drift.
TEST(Sleep, WhatRunsFreeWhileAsleepMatchesAnEngineThatNeverSlept)
{
    struct Case
    {
        double rate;
        int block;
        int bodyVoicing;
        float modWheel;
    };
    const Case cases[] = {{48000.0, 256, 2, 0.0f},  {48000.0, 37, 2, 0.0f},  {44100.0, 8, 2, 0.0f},
                          {96000.0, 1000, 2, 0.0f}, {48000.0, 256, 0, 0.0f}, {48000.0, 300, 2, 0.4f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(int(c.rate)) + " Hz, blocks of " + std::to_string(c.block) + ", body " +
                     std::to_string(c.bodyVoicing));
        EngineParams p = test::startupParams();
        p.bodyVoicing = c.bodyVoicing;
        p.vibratoDepth = 0.5f;
        p.reverbMix = 0.0f; // a shorter way to sleep
        EngineRig sleeper(c.rate, p), awake(c.rate, p);
        for (EngineRig* r : {&sleeper, &awake})
            r->send(midi::noteOn(69, 100));
        std::vector<float> l(size_t(c.block)), r(size_t(c.block));
        auto block = [&]
        {
            sleeper.apply(p);
            sleeper.engine->renderRange(l.data(), r.data(), c.block);
            awake.engine->renderRange(l.data(), r.data(), c.block);
        };
        for (int b = 0; b < int(0.3 * c.rate / c.block); ++b)
            block();
        for (EngineRig* rig : {&sleeper, &awake})
            rig->send(midi::noteOff(69));
        for (int b = 0; b < int(60.0 * c.rate / c.block) && !sleeper.engine->isAsleep(); ++b)
            block();
        ASSERT_TRUE(sleeper.engine->isAsleep());
        for (int b = 0; b < int(2.0 * c.rate / c.block); ++b)
            block();
        ASSERT_TRUE(sleeper.engine->isAsleep());

        std::vector<std::pair<std::string, std::vector<float>>> state[2];
        for (int e = 0; e < 2; ++e)
            (e == 0 ? sleeper : awake)
                .engine->visitState([&](const char* part, const float* v, int n)
                                    { state[e].emplace_back(part, std::vector<float>(v, v + n)); });
        ASSERT_EQ(state[0].size(), state[1].size());
        for (size_t i = 0; i < state[0].size(); ++i)
        {
            const std::vector<float>&a = state[0][i].second, &b = state[1][i].second;
            ASSERT_EQ(a.size(), b.size());
            EXPECT_TRUE(a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0)
                << state[0][i].first;
        }
        for (int k = 0; k < 4; ++k)
        {
            const StringWaveguide& a = sleeper.player().stringSet().string[k];
            const StringWaveguide& b = awake.player().stringSet().string[k];
            for (auto [x, y] : {std::pair{a.bowPos, b.bowPos},
                                {a.len0, b.len0},
                                {a.len3, b.len3},
                                {a.len6, b.len6},
                                {a.len7, b.len7},
                                {a.betaEff, b.betaEff}})
                EXPECT_EQ(x, y) << "string " << k;
        }
        EXPECT_EQ(sleeper.player().leftHandState().vibratoCents(),
                  awake.player().leftHandState().vibratoCents());
    }
}

// Every input wakes the engine by itself, before it is handled, even one that makes no sound.
TEST(Sleep, EveryInputWakesTheEngine)
{
    const std::vector<std::function<void(EngineRig&)>> inputs = {
        [](EngineRig& r) { r.send(midi::noteOn(69, 100)); },
        [](EngineRig& r) { r.send(midi::noteOff(69)); }, // nothing held: still an input
        [](EngineRig& r) { r.send(midi::cc(11, 40)); },
        [](EngineRig& r) { r.send(midi::pitchBend(100)); },
        [](EngineRig& r) { r.send(midi::channelPressure(20, 3)); },
        [](EngineRig& r) { r.engine->setModWheel(0.2f); },
        [](EngineRig& r) { r.engine->setPitchBend(-0.1f); },
        [](EngineRig& r)
        {
            EngineParams q = test::startupParams();
            q.bowWeight = -0.0f; // only the sign of zero moved
            r.apply(q);
        },
        [](EngineRig& r) { r.engine->reset(); },
    };
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        SCOPED_TRACE("input " + std::to_string(i));
        EngineRig rig(48000.0);
        for (int b = 0; b < 2000 && !rig.engine->isAsleep(); ++b)
        {
            rig.apply(test::startupParams());
            float l[kBlock] = {}, r[kBlock] = {};
            rig.engine->renderRange(l, r, kBlock);
        }
        ASSERT_TRUE(rig.engine->isAsleep()); // a fresh engine comes to rest
        inputs[i](rig);
        EXPECT_FALSE(rig.engine->isAsleep());
    }
}

// A snapshot that differs in any one field, by as little as a float can, wakes a sleeping engine: a
// field left out of the comparison would leave its parameter dead until something else woke the engine.
TEST(Sleep, ASnapshotChangedInAnyFieldWakesTheEngine)
{
    const EngineParams rest = test::startupParams();
    EngineRig rig(48000.0, rest);
    const auto sleep = [&rig, &rest]
    {
        for (int b = 0; b < 2000 && !rig.engine->isAsleep(); ++b)
        {
            rig.apply(rest);
            float l[kBlock] = {}, r[kBlock] = {};
            rig.engine->renderRange(l, r, kBlock);
        }
        return rig.engine->isAsleep();
    };
    EngineParams::visitFields(
        [&](const char* name, auto field)
        {
            ASSERT_TRUE(sleep()) << "before changing " << name;
            EngineParams q = rest;
            auto& v = q.*field;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, float>)
                v = v == 0.0f ? -0.0f : std::nextafter(v, 0.0f);
            else if constexpr (std::is_same_v<T, bool>)
                v = !v;
            else
                v = v == 0 ? 1 : v - 1; // stays a valid choice
            rig.apply(q);
            EXPECT_FALSE(rig.engine->isAsleep()) << name;
        });
}

// A host's clock and active sensing mean nothing to the violin (the player ignores system messages): they
// neither wake it nor keep it from sleeping.
TEST(Sleep, SystemMessagesLeaveItAsleep)
{
    EngineRig rig(48000.0);
    for (int b = 0; b < 2000 && !rig.engine->isAsleep(); ++b)
    {
        rig.apply(test::startupParams());
        rig.send({0xF8, 0, 0}); // clock in every block
        float l[kBlock] = {}, r[kBlock] = {};
        rig.engine->renderRange(l, r, kBlock);
    }
    ASSERT_TRUE(rig.engine->isAsleep());
    for (const MidiBytes m :
         {MidiBytes{0xF8, 0, 0}, MidiBytes{0xFE, 0, 0}, MidiBytes{0xFA, 0, 0}, MidiBytes{0x45, 0x64, 0}})
    {
        rig.send(m);
        EXPECT_TRUE(rig.engine->isAsleep()) << int(m.status);
    }
}

// Output that is merely silent is not rest: a held note that has not sounded yet, or a snapshot that
// repeats while nothing has been rendered, keeps the engine awake.
TEST(Sleep, SilentOutputAloneDoesNotPutItToSleep)
{
    EngineParams p = test::startupParams();
    p.articulation = 1; // pizzicato: the note dies away while still held
    EngineRig rig(48000.0, p);
    rig.send(midi::noteOn(69, 100));
    for (int b = 0; b < int(30.0 * 48000.0 / kBlock); ++b)
    {
        rig.apply(p);
        float l[kBlock] = {}, r[kBlock] = {};
        rig.engine->renderRange(l, r, kBlock);
    }
    EXPECT_FALSE(rig.engine->isAsleep()); // a held note may still change (a chord, a bow change)

    EngineRig idle(48000.0);
    for (int b = 0; b < 10; ++b)
        idle.apply(test::startupParams());
    EXPECT_FALSE(idle.engine->isAsleep());
}

} // namespace
} // namespace ostria
