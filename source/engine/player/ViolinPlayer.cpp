// The player's per-sample work: the bow and the left hand around the four string updates, and the bridge
// signal that goes to the body.
#include "ViolinPlayer.h"

#include "BankKernels.h"
#include "EngineParams.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// Share of each string's slip in the rosin noise (G, D, A, E).
constexpr float kRosinShare[strings::kCount] = {0.85f, 0.9f, 1.0f, 1.0f};

// All ones in the lanes of the strings whose bit is set.
inline lanes::V laneMask(unsigned bits) noexcept
{
    return _mm_castsi128_ps(_mm_cmpgt_epi32(
        _mm_and_si128(_mm_set1_epi32(int(bits)), _mm_setr_epi32(1, 2, 4, 8)), _mm_setzero_si128()));
}
} // namespace

void ViolinPlayer::prepare(double engineRate, const EngineParams* p)
{
    params = p;
    rate = engineRate;
    dt = float(1.0 / engineRate);
    guideFade = dt / 0.15f;
    strings.prepare(engineRate);
    wide = bankKernels().isa != BankIsa::sse2;
    engageCoef = timeCoef(0.012, rate);
    bow.prepare(rate);
    leftHand.prepare(rate);
    noise.prepare(rate);
    bridgeMix.prepare(rate);
    reset();
}

void ViolinPlayer::reset() noexcept
{
    strings.clear();
    for (StringControl& c : control)
        c = StringControl();
    for (float& e : engagement)
        e = 0.0f;
    survey = NoteSurvey();
    surveyContact = kUnset;
    activeBits = 0;
    tuned = false;
    newStroke = false;
    time = 0.0;
    notes.reset();
    bow.reset();
    leftHand.reset();
    noise.reset();
    bridgeMix.reset();
    slipNoiseCommon = 0.0f;
}

void ViolinPlayer::tune() noexcept
{
    const double a4 = params->a4Hz;
    leftHand.tune(a4);
    for (int k = 0; k < strings::kCount; ++k)
    {
        strings.tune(k, a4 * strings::openRatio[k]);
        StringControl& c = control[k];
        c.lastF = 1.0f;
        c.lastBeta = -1.0f;
        c.lastG = -1.0f;
        c.designOpenCents = kUnset;
    }
    tuned = true;
}

void ViolinPlayer::setModWheel(float value) noexcept
{
    cc.modWheel = value;
    bow.markTargetDirty();
    refreshBowTarget();
}

float ViolinPlayer::stringLevel(int k) const noexcept
{
    return k >= 0 && k < strings::kCount ? strings.level(k) : 0.0f;
}

void ViolinPlayer::step(float bodyFeed, float& bridge, float& hiss) noexcept
{
#if QV_PLAYER_AVX2
    if (wide)
    {
        stepAvx2(bodyFeed, bridge, hiss);
        return;
    }
#endif
    stepSample(bodyFeed, bridge, hiss);
}

#if QV_PLAYER_AVX2
// The same sample compiled for AVX2 (three-operand instructions, one-instruction blends): the strings'
// step and the control inlined into it run there. No fused multiply-add (AVX2 alone does not enable it,
// and contraction is off for this file), so both forms give the same bits.
[[gnu::target("avx2")]] void ViolinPlayer::stepAvx2(float bodyFeed, float& bridge, float& hiss) noexcept
{
    stepSample(bodyFeed, bridge, hiss);
}
#endif

[[gnu::always_inline]] inline void ViolinPlayer::stepSample(float bodyFeed, float& bridge,
                                                            float& hiss) noexcept
{
    const EngineParams& p = *params;
    time += dt;
    if (notes.chordPending() && notes.resolveChordIfDue(time)) refreshBowTarget();

    // Active strings: those of sounding notes, or the bowed string while the bow still moves or rests.
    if (notes.changeCount() != surveyStamp || !(p.contact == surveyContact)) refreshSurvey(p.contact);
    unsigned active = survey.activeBits;
    const int bowed = bow.string();
    if (!survey.anySounding && bowed >= 0 && (bow.level() > 1e-4f || bow.isResting())) active |= 1u << bowed;
    activeBits = active;
    if (notes.count() > 0 && bow.targetNeedsRefresh(p.bowMode())) refreshBowTarget();
    const int activeCount = __builtin_popcount(active);

    float beta = bow.followContact(survey);
    if (p.bodyMode() == BodyVoicing::woodBowDrift) beta *= noise.bowDriftFactor();

    noise.step(leftHand.vibratoWhite());
    const float wobble[3] = {noise.lane[PlayerNoise::velocitySlow], noise.lane[PlayerNoise::velocityFast],
                             noise.lane[PlayerNoise::force]};
    const BowSample b = bow.step(p, cc, time, wobble);
    if (b.turned)
        for (int k = 0; k < strings::kCount; ++k)
            if (engagement[k] > 0.5f) control[k].guide.restart();
    leftHand.stepVibrato(p, cc, noise.lane[PlayerNoise::vibratoRate], noise.lane[PlayerNoise::vibratoDepth],
                         noise.lane[PlayerNoise::pitchSlow], noise.lane[PlayerNoise::pitchFast]);
    slipNoiseCommon = p.gritLevel * p.gritFriction * 0.03f * noise.slipNoiseBase;
    guideBase = p.bowingCleanness;
    guideShare = std::min(guideBase / 0.27f, 1.0f) * (1.0f - guideBase);

    // Engagement first (the pitch's vibrato follows it), then each string's pitch and design, then the
    // drive of all four side by side, then the guides, which read the force.
    {
        using lanes::V;
        const V e = _mm_load_ps(engagement);
        const V target = _mm_and_ps(laneMask(active), _mm_set1_ps(activeCount == 1 ? 1.0f : 0.65f));
        _mm_store_ps(engagement, lanes::flushV(_mm_add_ps(
                                     e, _mm_mul_ps(_mm_sub_ps(target, e), _mm_set1_ps(engageCoef)))));
    }
    strings.levels(levels);
#pragma GCC unroll 4
    for (int k = 0; k < strings::kCount; ++k)
        pitchString(k, beta, survey.stringNote[k]);
    drive.bodyFeed = bodyFeed;
    driveLanes(b);
    alignas(16) float blend[strings::kCount];
    bool stick[strings::kCount];
#pragma GCC unroll 4
    for (int k = 0; k < strings::kCount; ++k)
    {
        guideString(k, blend[k], stick[k]);
        drive.pluck[k] = stepPluck(control[k]);
    }
    _mm_store_ps(drive.guideBlend, _mm_load_ps(blend));
#pragma GCC unroll 4
    for (int k = 0; k < strings::kCount; ++k)
        drive.guideStick[k] = stick[k] ? -1 : 0;

    float waves[strings::kCount];
    strings.step(drive, waves);
    float sum = 0.0f;
    float slipping = 0.0f;
#pragma GCC unroll 4
    for (int k = 0; k < strings::kCount; ++k)
    {
        sum += finishString(k, waves[k], bodyFeed);
        if (((active >> k) & 1u) && !strings.contactAStuck(k)) slipping += engagement[k] * kRosinShare[k];
    }

    const float gritMix = p.gritLevel * p.gritFriction;
    bridge = bridgeMix.mix(sum, std::fabs(b.velocity), gritMix, slipping);
    hiss = std::sqrt(std::max(b.force, 0.0f)) * gritMix * 0.025f * bow.level() * noise.hissLow;
}

void ViolinPlayer::refreshSurvey(float contact) noexcept
{
    notes.survey(contact, survey);
    surveyStamp = notes.changeCount();
    surveyContact = contact;
}

void ViolinPlayer::redesign(int k, float f, float beta, float g) noexcept
{
    StringControl& c = control[k];
    strings.placeBow(k, beta, std::min(beta / 0.08f, 1.0f) * strings::torsionCouplingBase[k]);
    // The open pitch moves only when the watchdog retunes the open string: its exponential waits for that.
    const float openCents = leftHand.finger(k).openCents;
    if (!(openCents == c.designOpenCents))
    {
        c.designOpenCents = openCents;
        strings.setOpen(k, leftHand.openHz(k));
    }
    strings.design(k, f, g);
    c.lastF = f;
    c.lastBeta = beta;
    c.lastG = g;
}

[[gnu::always_inline]] inline float ViolinPlayer::stepPluck(StringControl& c) noexcept
{
    // A constant push (2 ms, or a quarter period for a high note) through a low-pass at 1.8 kHz or
    // twice the note, entering at contact B.
    if (!(c.pluckAmp > 0.0f)) return 0.0f;
    c.pluckSignal = flushTiny((1.0f - c.pluckPole) * (c.pluckTime < 0.002f ? c.pluckAmp : 0.0f) +
                              c.pluckPole * c.pluckSignal);
    c.pluckTime += dt;
    if (c.pluckTime > 0.05f) c.pluckAmp = c.pluckSignal = 0.0f;
    return c.pluckSignal;
}

[[gnu::always_inline]] inline void ViolinPlayer::pitchString(int k, float beta, int noteIndex) noexcept
{
    StringControl& c = control[k];
    const HeldNote* note = noteIndex >= 0 ? &notes[noteIndex] : nullptr;
    const StringPitch pitch = leftHand.stepString(k, note, engagement[k], levels[k], cc.pitchBend, *params);
    const float f = pitch.f;
    if (std::fabs(f - c.lastF) > 2e-5f * f || std::fabs(beta - c.lastBeta) > 1e-4f ||
        std::fabs(pitch.coupling - c.lastG) > 1e-6f)
        redesign(k, f, beta, pitch.coupling);

    // Grit falls with pitch above 250 Hz, and the watchdog's period follows the pitch: their divides
    // wait for the pitch to move.
    if (!(f == c.gritF))
    {
        c.gritF = f;
        const float ratio250 = 250.0f / f;
        c.gritShape = std::min(ratio250 * ratio250, 1.0f);
    }
}

[[gnu::always_inline]] inline void ViolinPlayer::driveLanes(const BowSample& b) noexcept
{
    using lanes::V;
    const EngineParams& p = *params;
    const StringWaveguide* sw = strings.string;
    const V e = _mm_load_ps(engagement);
    const V press = _mm_setr_ps(control[0].guide.pressure(), control[1].guide.pressure(),
                                control[2].guide.pressure(), control[3].guide.pressure());
    const V betaFactor = _mm_setr_ps(sw[0].forceBetaFactor, sw[1].forceBetaFactor, sw[2].forceBetaFactor,
                                     sw[3].forceBetaFactor);
    const V force = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(betaFactor, _mm_set1_ps(b.force)), e),
                                          _mm_load_ps(strings::forceScale)),
                               press);
    QuadDrive& d = drive;
    _mm_store_ps(d.force, force);
    // A string the bow has left sees no bow.
    _mm_store_ps(d.bowVelocity, _mm_and_ps(_mm_cmpgt_ps(e, _mm_set1_ps(0.001f)), _mm_set1_ps(b.velocity)));
    _mm_store_ps(d.coupling,
                 _mm_mul_ps(lanes::sel(laneMask(activeBits), _mm_set1_ps(1.0f), _mm_set1_ps(p.resonance)),
                            _mm_load_ps(strings::bridgeOutScale)));
    _mm_store_ps(d.slipNoise, _mm_mul_ps(_mm_set1_ps(slipNoiseCommon), _mm_load_ps(strings::slipNoiseScale)));
    const V shape =
        _mm_setr_ps(control[0].gritShape, control[1].gritShape, control[2].gritShape, control[3].gritShape);
    _mm_store_ps(d.grit,
                 _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(shape, _mm_set1_ps(p.gritLevel)), _mm_set1_ps(0.03f)),
                            _mm_set1_ps(p.gritFriction)));
}

[[gnu::always_inline]] inline void ViolinPlayer::guideString(int k, float& blend, bool& stick) noexcept
{
    StringControl& c = control[k];
    bool guideStick = true;
    blend = c.guide.advance((activeBits >> k) & 1u, levels[k], drive.force[k], leftHand.finger(k).guideHz,
                            strings.string[k].betaEff, guideShare, guideBase, dt, guideFade, guideStick);
    stick = guideStick;
}

[[gnu::always_inline]] inline float ViolinPlayer::finishString(int k, float x, float bodyFeed) noexcept
{
    StringControl& c = control[k];
    const float out = strings.bridgeOutput(k, x, drive.coupling[k], bodyFeed, params->balanceOn);
    if (((activeBits >> k) & 1u) && drive.force[k] > 1e-4f)
    {
        const float m = 1.0f - 0.6f * (1.0f - params->bowingCleanness);
        const bool early = bow.strokeAge(time) < 0.25;
        const float f = leftHand.finger(k).f;
        if (!(f == c.periodF))
        {
            c.periodF = f;
            c.period = float(rate) / f;
        }
        c.guide.watch(strings.contactAStuck(k), c.period, leftHand.correctionTarget(k), m, early, dt);
    }
    else
        c.guide.settle();
    return out;
}

void ViolinPlayer::idle(int n) noexcept
{
    const EngineParams& p = *params;
    const bool drift = p.bodyMode() == BodyVoicing::woodBowDrift;
    // At rest the strings' bridge sum, the bow's speed and the slipping engagement are all zero.
    const float gritMix = p.gritLevel * p.gritFriction;
    if (n <= 0)
    {
        slipNoiseCommon = gritMix * 0.03f * noise.slipNoiseBase;
        return;
    }
    // The first sample's bow point. At rest it stands still: then every sample's is the same.
    const float contactBefore = bow.contact();
    const float beta0 = bow.followContact(survey);
    const bool bowStill = bow.contact() == contactBefore;
    // A free open string at rest keeps its pitch and coupling on every sample, so only the bow's drift
    // can move its design; the design is a function of its latest inputs alone, so it is enough to track
    // when a sample would redesign and to redesign once, at the end, with the last such sample's inputs.
    bool settled = true;
    for (int k = 0; k < strings::kCount; ++k)
    {
        const FingerState& c = leftHand.finger(k);
        settled = settled && survey.stringNote[k] < 0 && c.atRest && c.lastOpenCents == c.openCents;
    }
    if (!bowStill || !leftHand.vibratoAtRest() || !bridgeMix.stillWithoutSignal() || (drift && !settled))
    {
        idleSampleBySample(n, gritMix, beta0);
        return;
    }

    float f[strings::kCount], g[strings::kCount], lastF[strings::kCount], lastBeta[strings::kCount],
        lastG[strings::kCount];
    for (int k = 0; k < strings::kCount; ++k)
    {
        f[k] = leftHand.finger(k).f;
        g[k] = leftHand.finger(k).coupling;
        lastF[k] = control[k].lastF;
        lastBeta[k] = control[k].lastBeta;
        lastG[k] = control[k].lastG;
    }
    // The drift's exponent between xLo and xHi keeps every string's bow point within its redesign step:
    // such a sample needs neither the exponential nor the comparisons. Empty when unknown.
    float xLo = 0.0f, xHi = 0.0f;
    auto findQuietRange = [&]
    {
        xLo = xHi = 0.0f;
        double lo = -HUGE_VAL, hi = HUGE_VAL;
        if (!(beta0 > 0.0f && beta0 < 1.0f)) return;
        for (int k = 0; k < strings::kCount; ++k)
        {
            if (std::fabs(f[k] - lastF[k]) > 2e-5f * f[k] || std::fabs(g[k] - lastG[k]) > 1e-6f) return;
            // 1e-6 inside the step of 1e-4: far more than the float roundings of the exponential, the
            // product and the comparison.
            const double below = (double(lastBeta[k]) - 0.99e-4) / beta0;
            const double above = (double(lastBeta[k]) + 0.99e-4) / beta0;
            if (!(above > 0.0)) return;
            if (below > 0.0) lo = std::max(lo, std::log(below));
            hi = std::min(hi, std::log(above));
        }
        if (lo < hi)
        {
            xLo = float(lo);
            xHi = float(hi);
        }
    };
    unsigned moved = 0;
    // Everything the loop advances lives in locals, which stay in registers from sample to sample.
    double clock = time;
    PlayerNoise::Local lanes(noise);
    LeftHand::RestingVibrato vibrato(leftHand);
    BridgeMix::Rosin rosin(bridgeMix);
    auto sample = [&](const float* drawn, int stride) __attribute__((always_inline))
    {
        clock += dt;
        if (drift)
        {
            const float x = lanes.driftExponent(noise);
            if (!(x > xLo && x < xHi))
            {
                const float beta = beta0 * std::exp(x);
                unsigned now = 0;
                for (int k = 0; k < strings::kCount; ++k)
                    if (std::fabs(f[k] - lastF[k]) > 2e-5f * f[k] || std::fabs(beta - lastBeta[k]) > 1e-4f ||
                        std::fabs(g[k] - lastG[k]) > 1e-6f)
                    {
                        lastF[k] = f[k];
                        lastBeta[k] = beta;
                        lastG[k] = g[k];
                        now |= 1u << k;
                    }
                moved |= now;
                if (now != 0) findQuietRange();
            }
        }
        lanes.step(noise, drawn, stride, vibrato.white());
        vibrato.advance(leftHand, p, lanes.rateWobble(noise));
        rosin.step(bridgeMix);
    };
    if (drift) findQuietRange();
    int i = 0;
    alignas(16) float runs[PlayerNoise::kRun * 8];
    for (; i + PlayerNoise::kBatch <= n; i += PlayerNoise::kBatch)
    {
        noise.drawBatch(runs);
        for (int s = 0; s < PlayerNoise::kBatch; ++s)
            sample(PlayerNoise::drawnFor(runs, s), 8);
    }
    for (; i < n; ++i)
    {
        float drawn[PlayerNoise::kDraws];
        for (float& w : drawn)
            w = noise.rng.white();
        sample(drawn, 1);
    }
    time = clock;
    lanes.store(noise);
    vibrato.store(leftHand);
    rosin.store(bridgeMix);
    leftHand.finishVibratoAtRest(p, cc, noise.lane[PlayerNoise::vibratoDepth],
                                 noise.lane[PlayerNoise::pitchSlow], noise.lane[PlayerNoise::pitchFast]);
    for (int k = 0; k < strings::kCount; ++k)
        if ((moved >> k) & 1u)
        {
            redesign(k, lastF[k], lastBeta[k], lastG[k]);
            pitchString(k, lastBeta[k], -1); // the grit's shape for the pitch, as a sample would leave it
        }
    slipNoiseCommon = gritMix * 0.03f * noise.slipNoiseBase;
}

[[gnu::noinline]] void ViolinPlayer::idleSampleBySample(int n, float gritMix, float firstBeta) noexcept
{
    const EngineParams& p = *params;
    const bool drift = p.bodyMode() == BodyVoicing::woodBowDrift;
    for (int i = 0; i < n; ++i)
    {
        time += dt;
        float beta = i == 0 ? firstBeta : bow.followContact(survey);
        if (drift) beta *= noise.bowDriftFactor();
        noise.step(leftHand.vibratoWhite());
        leftHand.stepVibrato(p, cc, noise.lane[PlayerNoise::vibratoRate],
                             noise.lane[PlayerNoise::vibratoDepth], noise.lane[PlayerNoise::pitchSlow],
                             noise.lane[PlayerNoise::pitchFast]);
        // The bow's drift moves the bow point, and with it the strings' design, even on silent strings.
        if (drift)
            for (int k = 0; k < strings::kCount; ++k)
                pitchString(k, beta, survey.stringNote[k]);
        bridgeMix.mix(0.0f, 0.0f, gritMix, 0.0f);
    }
    slipNoiseCommon = gritMix * 0.03f * noise.slipNoiseBase;
}

} // namespace ostria
