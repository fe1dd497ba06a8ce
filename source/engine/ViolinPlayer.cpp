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
    pluckPole = poleFor(1800.0, rate);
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
    survey = NoteSurvey();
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
    if (notes.resolveChordIfDue(time)) refreshBowTarget();

    // Active strings: those of sounding notes, or the bowed string while the bow still moves or rests.
    // The survey's flags are read where they were written, one byte at a time: a copy of all four in one
    // wider load would wait for those byte stores to reach the cache.
    notes.survey(p.contact, survey);
    const int bowed = bow.string();
    if (!survey.anySounding && bowed >= 0 && (bow.level() > 1e-4f || bow.isResting()))
        survey.active[bowed] = true;
    if (notes.count() > 0 && bow.targetNeedsRefresh(p.bowMode())) refreshBowTarget();
    int activeCount = 0;
    for (bool a : survey.active)
        activeCount += a ? 1 : 0;

    float beta = bow.followContact(survey);
    if (p.bodyMode() == BodyVoicing::woodBowDrift) beta *= noise.bowDriftFactor();

    noise.step(leftHand.vibratoWhite());
    const float wobble[3] = {noise.lane[PlayerNoise::velocitySlow], noise.lane[PlayerNoise::velocityFast],
                             noise.lane[PlayerNoise::force]};
    const BowSample b = bow.step(p, cc, time, wobble);
    if (b.turned)
        for (StringControl& c : control)
            if (c.engagement > 0.5f) c.guide.restart();
    leftHand.stepVibrato(p, cc, noise.lane[PlayerNoise::vibratoRate], noise.lane[PlayerNoise::vibratoDepth],
                         noise.lane[PlayerNoise::pitchSlow], noise.lane[PlayerNoise::pitchFast]);
    slipNoiseCommon = p.gritLevel * p.gritFriction * 0.03f * noise.slipNoiseBase;
    guideBase = p.bowingInverse;
    guideShare = std::min(guideBase / 0.27f, 1.0f) * (1.0f - guideBase);

    drive.bodyFeed = bodyFeed;
    for (int k = 0; k < strings::kCount; ++k)
        driveString(k, b, activeCount, beta, survey.stringNote[k]);
    float waves[strings::kCount];
    strings.step(drive, waves);
    float sum = 0.0f;
    float slipping = 0.0f;
    for (int k = 0; k < strings::kCount; ++k)
    {
        sum += finishString(k, waves[k], bodyFeed);
        if (survey.active[k] && !strings.contactAStuck(k)) slipping += control[k].engagement * kRosinShare[k];
    }

    const float gritMix = p.gritLevel * p.gritFriction;
    bridge = bridgeMix.mix(sum, std::fabs(b.velocity), gritMix, slipping);
    hiss = std::sqrt(std::max(b.force, 0.0f)) * gritMix * 0.025f * bow.level() * noise.hissLow;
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
    // 2 ms of constant push through a 1.8 kHz low-pass, entering at contact B.
    if (!(c.pluckAmp > 0.0f)) return 0.0f;
    c.pluckSignal = flushTiny((1.0f - pluckPole) * (c.pluckTime < 0.002f ? c.pluckAmp : 0.0f) +
                              pluckPole * c.pluckSignal);
    c.pluckTime += dt;
    if (c.pluckTime > 0.05f) c.pluckAmp = c.pluckSignal = 0.0f;
    return c.pluckSignal;
}

[[gnu::always_inline]] inline void ViolinPlayer::driveString(int k, const BowSample& b, int activeCount,
                                                             float beta, int noteIndex) noexcept
{
    const EngineParams& p = *params;
    StringControl& c = control[k];
    const StringWaveguide& sw = strings.string[k];
    const float level = strings.level(k);
    const bool active = survey.active[k];

    const float engageTarget = active ? (activeCount == 1 ? 1.0f : 0.65f) : 0.0f;
    c.engagement = flushTiny(c.engagement + (engageTarget - c.engagement) * engageCoef);

    const HeldNote* note = noteIndex >= 0 ? &notes[noteIndex] : nullptr;
    const StringPitch pitch = leftHand.stepString(k, note, c.engagement, level, cc.pitchBend, p);
    const float f = pitch.f;
    if (std::fabs(f - c.lastF) > 2e-5f * f || std::fabs(beta - c.lastBeta) > 1e-4f ||
        std::fabs(pitch.coupling - c.lastG) > 1e-6f)
        redesign(k, f, beta, pitch.coupling);

    // Grit falls with pitch above 250 Hz; its divide waits for the pitch to move.
    if (!(f == c.gritF))
    {
        c.gritF = f;
        const float ratio250 = 250.0f / f;
        c.gritShape = std::min(ratio250 * ratio250, 1.0f);
    }
    const float grit = c.gritShape * p.gritLevel * 0.03f * p.gritFriction;

    const float force =
        sw.forceBetaFactor * b.force * c.engagement * strings::forceScale[k] * c.guide.pressure();
    bool guideStick = true;
    const float blend = c.guide.advance(active, level, force, leftHand.finger(k).guideHz, sw.betaEff,
                                        guideShare, guideBase, dt, guideFade, guideStick);

    QuadDrive& d = drive;
    d.pluck[k] = stepPluck(c);
    d.bowVelocity[k] = c.engagement > 0.001f ? b.velocity : 0.0f; // a string the bow has left sees no bow
    d.force[k] = force;
    d.guideBlend[k] = blend;
    d.guideStick[k] = guideStick ? -1 : 0;
    d.coupling[k] = (active ? 1.0f : p.sympathy) * strings::bridgeOutScale[k];
    d.slipNoise[k] = slipNoiseCommon * strings::slipNoiseScale[k];
    d.grit[k] = grit;
}

[[gnu::always_inline]] inline float ViolinPlayer::finishString(int k, float x, float bodyFeed) noexcept
{
    StringControl& c = control[k];
    const float out = strings.bridgeOutput(k, x, drive.coupling[k], bodyFeed, params->balanceOn);
    if (survey.active[k] && drive.force[k] > 1e-4f)
    {
        const float m = 1.0f - 0.6f * (1.0f - params->bowingInverse);
        const bool early = bow.strokeAge(time) < 0.25;
        c.guide.watch(strings.contactAStuck(k), float(rate) / leftHand.finger(k).f,
                      leftHand.correctionTarget(k), m, early, dt);
    }
    else
        c.guide.settle();
    return out;
}

} // namespace ostria
