// Where the engine's time goes: its kernels alone, without the framework. Each benchmark runs one block
// of samples per iteration at the rate its stage runs at in the instrument (the strings and the body at
// the engine rate, twice a 48 kHz host; the output stages at the host rate). "rt" is seconds of that
// stage's audio per second of CPU time; compare it with the whole engine's to see each stage's share.
#include "BankKernels.h"
#include "BodyModes.h"
#include "Decimator.h"
#include "DspUtil.h"
#include "EngineParams.h"
#include "RadiationBank.h"
#include "RoomReverb.h"
#include "StartupParams.h"
#include "StringQuad.h"
#include "ViolinEngine.h"
#include "VoicingTable.h"
#include "WoodBank.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace ostria
{
namespace
{
constexpr double kHostRate = 48000.0;
constexpr double kEngineRate = 2.0 * kHostRate;
constexpr int kBlock = 512; // host samples per iteration

// As the processor renders: flush-to-zero and denormals-are-zero.
void setFlushToZero()
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

// Pre-drawn white noise, so that the kernels' timings hold no random-number work.
const float* noise()
{
    static const std::vector<float> values = []
    {
        std::vector<float> v(4 * kBlock);
        Xorshift32 rng;
        for (float& x : v)
            x = 0.1f * rng.white();
        return v;
    }();
    return values.data();
}

void reportRate(benchmark::State& state, int samplesPerIteration, double rate)
{
    state.counters["rt"] = benchmark::Counter(double(state.iterations()) * samplesPerIteration / rate,
                                              benchmark::Counter::kIsRate);
}

using test::startupParams;

// An engine past the attack of a bowed A4 with pressure and expression, as the processor benchmark plays.
std::unique_ptr<ViolinEngine> heldNoteEngine(double hostRate, const EngineParams& p = startupParams())
{
    setFlushToZero();
    auto e = ViolinEngine::create(hostRate);
    e->applyParams(p);
    e->handleMidi(0xB0, 11, 100);
    e->handleMidi(0x90, 69, 100);
    e->handleMidi(0xD0, 90, 0);
    float l[kBlock], r[kBlock];
    for (int i = 0; i < int(hostRate / kBlock); ++i) // one second
    {
        std::fill(l, l + kBlock, 0.0f);
        std::fill(r, r + kBlock, 0.0f);
        e->renderRange(l, r, kBlock);
    }
    return e;
}

// ---- The whole engine (no processor, no parameter tree) ---------------------------------------------

void BM_EngineHeldNote(benchmark::State& state)
{
    const double rate = double(state.range(0));
    auto e = heldNoteEngine(rate);
    float l[kBlock], r[kBlock];
    for (auto _ : state)
    {
        std::fill(l, l + kBlock, 0.0f);
        std::fill(r, r + kBlock, 0.0f);
        e->renderRange(l, r, kBlock);
        benchmark::DoNotOptimize(l[kBlock - 1]);
    }
    reportRate(state, kBlock, rate);
}
BENCHMARK(BM_EngineHeldNote)
    ->ArgName("rate")
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Unit(benchmark::kMicrosecond);

// ---- An engine waiting: a held note against a sleeping engine, each block with its snapshot ----------

// An engine that has played a bowed A4 and been left alone until it sleeps (at most `limit` seconds of
// blocks, each with the snapshot as the processor gives it); returns the seconds from the release.
double restAfterNote(ViolinEngine& e, const EngineParams& p, double limit)
{
    e.applyParams(p);
    e.handleMidi(0x90, 69, 100);
    float l[kBlock], r[kBlock];
    const double rate = e.getHostRate();
    for (int i = 0; i < int(rate / kBlock); ++i)
    {
        std::fill(l, l + kBlock, 0.0f);
        std::fill(r, r + kBlock, 0.0f);
        e.applyParams(p);
        e.renderRange(l, r, kBlock);
    }
    e.handleMidi(0x80, 69, 0);
    long rendered = 0;
    while (!e.isAsleep() && double(rendered) < limit * rate)
    {
        std::fill(l, l + kBlock, 0.0f);
        std::fill(r, r + kBlock, 0.0f);
        e.applyParams(p);
        e.renderRange(l, r, kBlock);
        rendered += kBlock;
    }
    return double(rendered) / rate;
}

// state 0: a held note; state 1: the same engine's note released and the engine asleep; state 2: asleep
// in the plain wooden body, where the bow's drift does not move the silent strings' design. Per second
// of audio (`rt`), side by side in one run.
void BM_EngineWaiting(benchmark::State& state)
{
    const bool asleep = state.range(0) >= 1;
    EngineParams p = startupParams();
    if (state.range(0) == 2) p.bodyVoicing = int(BodyVoicing::wood);
    auto e = heldNoteEngine(kHostRate, p);
    if (asleep && !(restAfterNote(*e, p, 120.0) < 120.0)) state.SkipWithError("the engine did not sleep");
    float l[kBlock], r[kBlock];
    for (auto _ : state)
    {
        std::fill(l, l + kBlock, 0.0f);
        std::fill(r, r + kBlock, 0.0f);
        e->applyParams(p);
        e->renderRange(l, r, kBlock);
        benchmark::DoNotOptimize(l[kBlock - 1]);
    }
    state.counters["asleep"] = e->isAsleep() ? 1.0 : 0.0;
    reportRate(state, kBlock, kHostRate);
}
BENCHMARK(BM_EngineWaiting)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The room settings of the factory presets: {reverb, room}.
constexpr float kPresetRooms[][2] = {
    {0.0f, 0.5f},  // Close and Dry
    {0.12f, 0.5f}, // Fiddle, Fiddle Keyboard
    {0.2f, 0.5f},  // the presets that keep the default room
    {0.3f, 0.5f},  // Pizzicato, Carnatic Keyboard, Carnatic Slides
    {0.35f, 0.5f}, // Harmonics
    {0.3f, 0.7f},  // Section 4
    {0.4f, 0.7f},  // Hindustani Drone Strings
    {0.35f, 0.8f}, // Section 8
    {0.45f, 0.9f}, // Concert Hall
};

// How long after the release of a one-second A4 the engine sleeps, at each preset room (counter
// `toSleepS`, seconds of audio). One measurement per setting, not a timing.
void BM_TimeToSleep(benchmark::State& state)
{
    EngineParams p = startupParams();
    p.reverbMix = kPresetRooms[state.range(0)][0];
    p.roomSize = kPresetRooms[state.range(0)][1];
    double seconds = 0.0;
    for (auto _ : state)
    {
        setFlushToZero();
        auto e = ViolinEngine::create(kHostRate);
        seconds = restAfterNote(*e, p, 120.0);
    }
    state.counters["toSleepS"] = seconds;
    state.counters["reverb"] = p.reverbMix;
    state.counters["room"] = p.roomSize;
}
BENCHMARK(BM_TimeToSleep)
    ->ArgName("room")
    ->DenseRange(0, int(sizeof kPresetRooms / sizeof kPresetRooms[0]) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- Strings with their control: the player's whole per-sample step, at the engine rate -------------

// The player's per-sample step alone, one block of engine samples per iteration.
void timePlayerStep(benchmark::State& state, ViolinPlayer& player)
{
    const int n = 2 * kBlock;
    float feed = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < n; ++i)
        {
            float bridge, hiss;
            player.step(feed, bridge, hiss);
            feed = 0.01f * bridge; // a little of the string's own sound back, as the body would give
            benchmark::DoNotOptimize(hiss);
        }
    reportRate(state, n, kEngineRate);
}

// "isa" 0 is the player's plain SSE2 step, 1 its AVX2 form (what the instrument runs where the CPU has it).
void BM_StringsWithControl(benchmark::State& state)
{
    const BankIsa isa = state.range(0) == 0 ? BankIsa::sse2 : BankIsa::avx2;
    if (!selectBankKernels(isa))
    {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
    }
    state.SetLabel(bankKernels().name);
    auto e = heldNoteEngine(kHostRate); // the player chooses its step when it is prepared
    selectBestBankKernels();
    timePlayerStep(state, e->getPlayer());
}
BENCHMARK(BM_StringsWithControl)->ArgName("isa")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// ---- The four strings' step: four lanes side by side against one string at a time --------------------

struct BowedStrings
{
    StringQuad quad;
    QuadDrive drive;
    Xorshift32 rng;

    BowedStrings()
    {
        quad.prepare(kEngineRate);
        for (int k = 0; k < strings::kCount; ++k)
        {
            quad.tune(k, 440.0 * strings::openRatio[k]);
            quad.design(k, 440.0 * strings::openRatio[k] * 1.26, 100.0); // a stopped third up
        }
        for (int k = 0; k < strings::kCount; ++k)
        {
            drive.bowVelocity[k] = k % 2 ? 0.2f : -0.2f;
            drive.force[k] = 3.0f; // all four bowed: the worst case of a chord
            drive.guideBlend[k] = 0.3f;
            drive.guideStick[k] = -1;
            drive.coupling[k] = 100.0f;
            drive.grit[k] = 0.02f;
        }
    }
    void vary()
    {
        drive.bodyFeed = 0.01f * rng.white();
        for (int k = 0; k < strings::kCount; ++k)
            drive.slipNoise[k] = 0.01f * rng.white();
    }
};

void BM_StringStepFourLanes(benchmark::State& state)
{
    setFlushToZero();
    BowedStrings s;
    const int n = 2 * kBlock;
    float out[strings::kCount];
    for (auto _ : state)
        for (int i = 0; i < n; ++i)
        {
            s.vary();
            s.quad.step(s.drive, out);
            benchmark::DoNotOptimize(out[0]);
        }
    reportRate(state, n, kEngineRate);
}
BENCHMARK(BM_StringStepFourLanes)->Unit(benchmark::kMicrosecond);

void BM_StringStepScalar(benchmark::State& state)
{
    setFlushToZero();
    BowedStrings s;
    const int n = 2 * kBlock;
    for (auto _ : state)
        for (int i = 0; i < n; ++i)
        {
            s.vary();
            for (int k = 0; k < strings::kCount; ++k)
                benchmark::DoNotOptimize(s.quad.stepLane(k, s.drive));
        }
    reportRate(state, n, kEngineRate);
}
BENCHMARK(BM_StringStepScalar)->Unit(benchmark::kMicrosecond);

// ---- The resonator banks, the reverb and the decimator, on noise -------------------------------------
// The banks run once per vector width this CPU offers ("isa" 0 SSE2, 1 AVX2, 2 AVX-512F); the instrument
// uses the widest.

// Selects the bank kernels named by the benchmark's argument for its lifetime.
struct KernelChoice
{
    bool ok;
    explicit KernelChoice(benchmark::State& state) : ok(selectBankKernels(BankIsa(state.range(0))))
    {
        if (!ok)
            state.SkipWithError("this CPU lacks the instruction set");
        else
            state.SetLabel(bankKernels().name);
    }
    ~KernelChoice() { selectBestBankKernels(); }
};

void BM_BodyModes(benchmark::State& state)
{
    const KernelChoice kernels(state);
    if (!kernels.ok) return;
    setFlushToZero();
    VoicingTable table;
    BodyModes body;
    body.build(BodyModes::kSeed, kEngineRate, 0.0f, table);
    const float* x = noise();
    const int n = 2 * kBlock;
    for (auto _ : state)
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            body.step(x[i], 0.0f, l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    reportRate(state, n, kEngineRate);
}
BENCHMARK(BM_BodyModes)->ArgName("isa")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_RadiationBank(benchmark::State& state)
{
    const KernelChoice kernels(state);
    if (!kernels.ok) return;
    setFlushToZero();
    VoicingTable table;
    auto radiation = std::make_unique<RadiationBank>(); // large: its design scratch lives inside
    radiation->build(BodyModes::kSeed ^ RadiationBank::kSeedXor, kHostRate, table);
    const float* x = noise();
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            float l = x[2 * i], r = x[2 * i + 1];
            radiation->process(l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    state.counters["modes"] = radiation->modeCount();
    reportRate(state, kBlock, kHostRate);
}
BENCHMARK(BM_RadiationBank)->ArgName("isa")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The body chain's design for one "Strings" voicing (arg: 0 Bright, 1 Mellow, 2 Steel): what a voicing
// change costs, the body at the engine rate and the radiation bank at the host rate, with the tabulated
// sign turns.
void BM_BodyChainDesign(benchmark::State& state)
{
    VoicingTable table;
    table.load(int(state.range(0)));
    auto body = std::make_unique<BodyModes>();
    auto radiation = std::make_unique<RadiationBank>();
    for (auto _ : state)
    {
        body->build(BodyModes::kSeed, kEngineRate, 0.0f, table);
        radiation->build(BodyModes::kSeed ^ RadiationBank::kSeedXor, kHostRate, table);
        benchmark::DoNotOptimize(body->leftGain[5]);
        benchmark::DoNotOptimize(radiation->modes.b[0]);
    }
    state.counters["bodyBytes"] = double(sizeof(BodyModes));
    state.counters["radiationBytes"] = double(sizeof(RadiationBank));
}
BENCHMARK(BM_BodyChainDesign)->ArgName("voicing")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_WoodBank(benchmark::State& state)
{
    const KernelChoice kernels(state);
    if (!kernels.ok) return;
    setFlushToZero();
    WoodBank wood;
    wood.build(kHostRate);
    const float* x = noise();
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            float l = x[2 * i], r = x[2 * i + 1];
            wood.process(l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    reportRate(state, kBlock, kHostRate);
}
BENCHMARK(BM_WoodBank)->ArgName("isa")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The output stages after everything has died away: the banks and the reverb hold only zeros and get
// zeros, so each skips its work (compare with the stages on noise above).
void BM_OutputStagesSilent(benchmark::State& state)
{
    setFlushToZero();
    VoicingTable table;
    BodyModes body;
    body.build(BodyModes::kSeed, kEngineRate, 0.0f, table);
    auto radiation = std::make_unique<RadiationBank>();
    radiation->build(BodyModes::kSeed ^ RadiationBank::kSeedXor, kHostRate, table);
    WoodBank wood;
    wood.build(kHostRate);
    RoomReverb reverb(kHostRate);
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            float l = 0.0f, r = 0.0f, l1, r1;
            body.step(0.0f, 0.0f, l, r);
            body.step(0.0f, 0.0f, l1, r1);
            radiation->process(l, r);
            wood.process(l, r);
            reverb.process(l, r, 0.2f);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    reportRate(state, kBlock, kHostRate);
}
BENCHMARK(BM_OutputStagesSilent)->Unit(benchmark::kMicrosecond);

void BM_RoomReverb(benchmark::State& state)
{
    setFlushToZero();
    RoomReverb reverb(kHostRate);
    reverb.setRoom(0.5f);
    const float* x = noise();
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            float l = x[2 * i], r = x[2 * i + 1];
            reverb.process(l, r, 0.2f);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    reportRate(state, kBlock, kHostRate);
}
BENCHMARK(BM_RoomReverb)->Unit(benchmark::kMicrosecond);

void BM_DecimatorStereo(benchmark::State& state)
{
    setFlushToZero();
    Decimator left, right;
    const float* x = noise();
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            benchmark::DoNotOptimize(left.process(x[4 * i], x[4 * i + 1]));
            benchmark::DoNotOptimize(right.process(x[4 * i + 2], x[4 * i + 3]));
        }
    reportRate(state, kBlock, kHostRate);
}
BENCHMARK(BM_DecimatorStereo)->Unit(benchmark::kMicrosecond);

// ---- The four strings' step as the instrument runs it, and the strings' design -----------------------

// The player's step inlines the strings' four-lane step into its AVX2 form where the CPU has it; this is
// that form of the step alone (the plain one is BM_StringStepFourLanes).
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2"), gnu::noinline]] void stepBlockAvx2(BowedStrings& s, int n)
{
    float out[strings::kCount];
    for (int i = 0; i < n; ++i)
    {
        s.vary();
        s.quad.step(s.drive, out);
        benchmark::DoNotOptimize(out[0]);
    }
}

void BM_StringStepFourLanesAvx2(benchmark::State& state)
{
    if (!__builtin_cpu_supports("avx2"))
    {
        state.SkipWithError("this CPU lacks AVX2");
        return;
    }
    setFlushToZero();
    BowedStrings s;
    const int n = 2 * kBlock;
    for (auto _ : state)
        stepBlockAvx2(s, n);
    reportRate(state, n, kEngineRate);
}
BENCHMARK(BM_StringStepFourLanesAvx2)->Unit(benchmark::kMicrosecond);
#endif

// The design of one string under vibrato: pitch and finger coupling move a little every call.
void BM_StringDesign(benchmark::State& state)
{
    StringQuad quad;
    quad.prepare(kEngineRate);
    for (int k = 0; k < strings::kCount; ++k)
        quad.tune(k, 440.0 * strings::openRatio[k]);
    int i = 0;
    for (auto _ : state)
    {
        const int k = i & 3;
        const double f = 440.0 * strings::openRatio[k] * (1.26 + 0.003 * double(i % 17));
        quad.design(k, f, 100.0 + double(i % 5));
        benchmark::DoNotOptimize(quad.offset[0][k]);
        ++i;
    }
}
BENCHMARK(BM_StringDesign)->Unit(benchmark::kNanosecond);

// ---- The player's control in other states: two bowed strings, and all four ringing without a note ------

// The player's step (as BM_StringsWithControl) after `play` set up the engine and one second was
// rendered. "state" 0: a double stop (D4 and B4 bowed together, with vibrato); 1: the strings ring
// on their own after the notes were released (no note, no finger, the bow lifted).
void BM_PlayerStates(benchmark::State& state)
{
    setFlushToZero();
    auto e = ViolinEngine::create(kHostRate);
    e->applyParams(startupParams());
    e->handleMidi(0xB0, 11, 100);
    e->handleMidi(0x90, 62, 100);
    e->handleMidi(0x90, 71, 100);
    float l[kBlock], r[kBlock];
    auto render = [&](double seconds)
    {
        for (int i = 0; i < int(seconds * kHostRate / kBlock); ++i)
            e->renderRange(l, r, kBlock);
    };
    render(1.0);
    if (state.range(0) == 1)
    {
        e->handleMidi(0x80, 62, 0);
        e->handleMidi(0x80, 71, 0);
        render(1.0);
    }
    timePlayerStep(state, e->getPlayer());
}
BENCHMARK(BM_PlayerStates)->ArgName("state")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ostria

BENCHMARK_MAIN();
