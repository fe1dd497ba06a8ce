// The player's per-sample work: bow and left-hand control around the four string updates, and the bridge
// signal that goes to the body.
#include "ViolinPlayer.h"

#include "EngineParams.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
constexpr float kLn2 = 0.69314718f;
constexpr float kSqrt2 = 1.41421356f;
// Share of each string's slip in the rosin noise (G, D, A, E).
constexpr float kRosinShare[strings::kCount] = {0.85f, 0.9f, 1.0f, 1.0f};
// Fixed seeds: one generator per purpose so that a render depends only on its input.
constexpr uint32_t kNoiseSeed = 0x2545F491u;
constexpr uint32_t kVibratoSeed = 0x6C8E9CF5u;
constexpr uint32_t kRosinSeed = 0x1B873593u;

// x - floor(x); a phase already inside (0, 1) comes back unchanged, the same value without the floor.
inline float wrapPhase(float x)
{
    return x > 0.0f && x < 1.0f ? x : x - std::floor(x);
}
} // namespace

void ViolinPlayer::prepare(double engineRate, const EngineParams* p)
{
    params = p;
    rate = engineRate;
    dt = float(1.0 / engineRate);
    guideFade = dt / 0.15f;
    for (int k = 0; k < strings::kCount; ++k)
        strings[k].prepare(engineRate, k);

    contactCoef = float(1.0 - std::exp(-1.0 / (0.03 * rate)));
    engageCoef = float(1.0 - std::exp(-1.0 / (0.012 * rate)));
    releaseCoefFast = float(1.0 - std::exp(-1.0 / (0.004 * rate)));
    releaseCoefSlow = float(1.0 - std::exp(-1.0 / (0.015 * rate)));
    vibratoReleaseCoef = float(1.0 - std::exp(-1.0 / (0.15 * rate)));
    pressureCoef = float(1.0 - std::exp(-1.0 / (0.02 * rate)));
    scoopDecay = float(std::exp(-1.0 / (0.04 * rate)));
    pluckPole = poleFor(1800.0, rate);
    slipNoisePole = poleFor(4000.0, rate);
    hissHpPole = poleFor(2500.0, rate);
    hissLpPole = poleFor(4000.0, rate);
    biteSmoothCoef = float(1.0 - std::exp(-kTwoPi * 1500.0 / rate));
    biteRampCoef = float(1.0 - std::exp(-1.0 / (0.012 * rate)));
    biteDecay1 = float(std::exp(-1.0 / (0.01 * rate)));
    biteDecay2 = float(std::exp(-1.0 / (0.02 * rate)));
    const double g = std::tan(kPi * std::min(0.45 * rate, 1500.0) / rate);
    const double a1 = 1.0 / (1.0 + g * (g + std::sqrt(2.0)));
    rosinA1 = float(a1);
    rosinA2 = float(g * a1);
    rosinA3 = float(g * g * a1);
    rosinLowCoef = float(1.0 - std::exp(-kTwoPi * 10000.0 / rate));

    noiseLanesA.prepare(0, 0.8, rate);
    noiseLanesA.prepare(1, 8.0, rate);
    noiseLanesA.prepare(2, 8.0, rate);
    noiseLanesA.prepare(3, 0.8, rate);
    noiseLanesB.prepare(0, 8.0, rate);
    noiseLanesB.prepare(1, 0.8, rate);
    noiseLanesB.prepare(2, 0.5, rate);
    noiseLanesB.prepare(3, 0.8, rate);
    reset();
}

void ViolinPlayer::reset()
{
    for (int k = 0; k < strings::kCount; ++k)
    {
        strings[k].clear();
        StringControl& c = control[k];
        const double open = c.openFreq;
        const float openCents = c.openCents;
        c = StringControl();
        c.openFreq = open;
        c.openCents = openCents;
        c.f = float(open);
        c.logFreq = c.logFreqTarget = std::log(open);
        stringActive[k] = false;
    }
    quad.pull(strings);
    tuned = false;
    newStroke = false;
    time = 0.0;
    noteCount = 0;
    chordStart = -1.0;
    lastNoteOnTime = -1.0;
    lastNoteDuration = 1.0;
    resortPending = false;
    resortAt = 0.0;

    bowTarget = bowStage = bowLevel = 0.0f;
    bowDirection = -1.0f;
    bowPosition = 0.0f;
    bowChangePending = false;
    bowChangeRamp = 1.0f;
    nextDirection = 1.0f;
    bowChangeShape = 1.0f;
    releaseBlend = 0.0f;
    biteEnv = 0.0f;
    strokeVelocity = 0.5f;
    strokeStart = 0.0;
    legato = quickRestroke = bowResting = false;
    bowedString = -1;
    lastNote = -1;
    controllerDriven = false;
    pressureSmoothed = 0.0f;
    contactPos = 0.5f;
    lastContactForBeta = -1.0f;
    beta = 0.08f;

    vibratoArmed = false;
    vibratoTime = vibratoOnset = vibratoRampStart = 0.0f;
    vibratoAmount = vibratoRateJitter = 1.0f;
    vibratoEnv1 = vibratoEnv2 = vibratoAttackCoef = vibratoPhase = 0.0f;
    lastVibratoEnd = -1.0;

    bridgeSmooth = biteRamp = biteBoost1 = biteBoost2 = 0.0f;
    rosinIc1 = rosinIc2 = rosinLow = 0.0f;
    noiseRng.state = kNoiseSeed;
    vibratoRng.state = kVibratoSeed;
    rosinRng.state = kRosinSeed;
    noiseLanesA.clear();
    noiseLanesB.clear();
    slipNoiseBase = hissHp = hissLastWhite = hissLow = 0.0f;
    bowForce0 = vibratoCents = driftCents = slipNoiseCommon = 0.0f;
    lastBowTau = -1.0f;
    lastGritBite = 1e30f;
    lastForceLevel = -1.0f;
    lastBrightnessInput = 1e30f;
    bowTargetDirty = true;
    bowTargetTimed = false;
    bowTargetMode = -1;
}

void ViolinPlayer::tune()
{
    const double a4 = params->a4Hz;
    quad.push(strings);
    for (int k = 0; k < strings::kCount; ++k)
    {
        const double f = a4 * strings::openRatio[k];
        strings[k].tune(f, k);
        StringControl& c = control[k];
        c.openFreq = f;
        c.f = float(f);
        c.logFreq = c.logFreqTarget = std::log(f);
        c.coupling = c.couplingTarget = 0.0f;
        c.glideRate = 0.0f;
        c.harmonicNumber = 0;
        c.openCents = strings::initialOpenCents[k];
        c.correctionCents = 0.0f;
        c.scoopCents = 0.0f;
        c.lastF = 1.0f;
        c.lastBeta = -1.0f;
        c.lastG = -1.0f;
        c.lastPitchArg = 1e30f;
    }
    quad.pull(strings);
    tuned = true;
}

void ViolinPlayer::setModWheel(float value)
{
    modWheel = value;
    bowTargetDirty = true;
    refreshBowTarget();
}

void ViolinPlayer::setPitchBend(float value)
{
    pitchBend = value;
}

float ViolinPlayer::stringLevel(int k) const
{
    return k >= 0 && k < strings::kCount ? strings[k].level() : 0.0f;
}

void ViolinPlayer::refreshBowTarget()
{
    const int m = params->bowControl;
    bowTargetDirty = false;
    bowTargetMode = m;
    float best = 0.0f;
    bool any = false, usedPressure = false;
    for (int i = 0; i < noteCount; ++i)
    {
        const HeldNote& s = notes[i];
        if (!s.sounding) continue;
        any = true;
        const float v = legato ? strokeVelocity : s.level;
        float x;
        if ((m == 0 || m == 6) && s.hasPressure)
        {
            // The velocity's push fades with 120 ms while the pressure takes over.
            x = s.pressure;
            if (v > x) x = std::max(v * float(std::exp((s.startTime - time) / 0.12)), s.pressure);
            usedPressure = true;
        }
        else if (m == 0 || m == 1 || m == 6)
            x = std::min((1.0f + 0.06f * s.levelJitter) * (0.25f + 0.75f * expression) * v, 1.0f);
        else
            x = m == 2 ? modWheel : m == 3 ? breath : m == 4 ? expression : aftertouch;
        best = std::max(best, x);
    }
    controllerDriven = usedPressure || (m >= 2 && m != 6);
    bowTargetTimed = usedPressure;
    if (!any)
    {
        if (!(sustainPedal && bowTarget > 0.0f)) bowTarget = 0.0f;
        return;
    }
    // Level from 0.05 to 0.6, fading in linearly below x = 0.05.
    bowTarget = best < 0.002f ? 0.0f : std::min(best / 0.05f, 1.0f) * (0.05f + 0.55f * best);
}

void ViolinPlayer::resolveChord()
{
    resortPending = false;
    // Rank by note, ascending (ties by arrival); the two highest sound.
    for (int i = 0; i < noteCount; ++i)
    {
        int rank = 0;
        for (int j = 0; j < noteCount; ++j)
            if (notes[j].note < notes[i].note || (notes[j].note == notes[i].note && j < i)) ++rank;
        notes[i].sounding = rank >= noteCount - 2;
    }
    refreshBowTarget();
}

void ViolinPlayer::watchHelmholtz(int k, bool stuckNow, float period, float* correctionTarget)
{
    StringControl& c = control[k];
    const float bowing = 1.0f - params->bowingInverse;
    const float m = 1.0f - 0.6f * bowing;
    const bool early = time - strokeStart < 0.25;
    c.cycleCount += 1.0f;
    if (!stuckNow && c.lastStuck)
    {
        const float ratio = c.stickCount / period;
        const bool regular = ratio > 0.6f && ratio < 1.2f;
        if (ratio > 0.1f)
        {
            c.regularity += ((regular ? 1.0f : 0.0f) - c.regularity) * 0.15f;
            const int a = !early ? 0 : ratio <= 0.6f ? 1 : regular ? 0 : -1;
            if (a > 0)
                c.pressureAdapt = std::min(c.pressureAdapt * (1.0f + 0.2f * m), 1.6f);
            else if (a < 0)
                c.pressureAdapt = std::max(c.pressureAdapt * (1.0f - 0.1f * m), 0.4f);
            else
                c.pressureAdapt += (1.0f - c.pressureAdapt) * 0.05f;
        }
        if (regular && correctionTarget != nullptr && c.regularity > 0.8f && c.cycleCount > 0.8f * period &&
            c.cycleCount < 1.25f * period)
        {
            // A string that plays flat raises its own correction, about 6 cents per second per cent.
            float err = 1200.0f * std::log2(c.cycleCount / (period * std::exp2(*correctionTarget / 1200.0f)));
            err = std::clamp(err, -30.0f, 30.0f);
            *correctionTarget = std::clamp(*correctionTarget + 6.0f * err * period * dt, -50.0f, 50.0f);
        }
        if (ratio > 0.6f) c.cycleCount = 0.0f;
        c.stickCount = 0.0f;
    }
    if (stuckNow)
    {
        c.stickCount += 1.0f;
        if (c.stickCount > 1.5f * period) // no slip for too long
        {
            c.regularity *= 0.85f;
            c.stickCount -= period;
            if (early)
                c.pressureAdapt = std::max(c.pressureAdapt * (1.0f - 0.1f * m), 0.4f);
            else
                c.pressureAdapt += (1.0f - c.pressureAdapt) * 0.05f;
        }
    }
    c.lastStuck = stuckNow;
}

void ViolinPlayer::step(float bodyFeed, float& bridge, float& hiss)
{
    const EngineParams& p = *params;
    time += dt;

    if (resortPending && time >= resortAt) resolveChord();

    // Active strings: those of sounding notes, or the bowed string while the bow still moves or rests.
    bool anySounding = false;
    for (int k = 0; k < strings::kCount; ++k)
    {
        stringActive[k] = false;
        stringNote[k] = -1;
    }
    float contactSum = 0.0f;
    int contactCount = 0;
    const float pc = p.contact;
    for (int i = 0; i < noteCount; ++i)
    {
        const HeldNote& s = notes[i];
        if (s.string >= 0 && s.string < strings::kCount) stringNote[s.string] = i; // the most recent wins
        if (!s.sounding) continue;
        anySounding = true;
        stringActive[s.string] = true;
        contactSum += s.hasTimbre ? s.timbre : pc + (1.0f - pc) * pc * 0.08f * s.contactJitter;
        ++contactCount;
    }
    if (!anySounding && bowedString >= 0 && (bowLevel > 1e-4f || bowResting))
        stringActive[bowedString] = true;
    if (noteCount > 0 && (bowTargetDirty || bowTargetTimed || p.bowControl != bowTargetMode))
        refreshBowTarget();
    int activeCount = 0;
    for (bool a : stringActive)
        activeCount += a ? 1 : 0;

    // Contact point: beta 0.2 at the fingerboard end (0), 0.08 in the middle, 0.025 at the bridge end (1).
    const float contactTarget = contactCount > 0 ? contactSum / float(contactCount) : contactPos;
    contactPos += (contactTarget - contactPos) * contactCoef;
    if (contactPos != lastContactForBeta)
    {
        lastContactForBeta = contactPos;
        const float kBelow = 1.32192809f;  // log2(2.5)
        const float kAbove = -1.67807191f; // log2(0.3125)
        beta = 0.08f * std::exp2(2.0f * std::fabs(contactPos - 0.5f) * (contactPos < 0.5f ? kBelow : kAbove));
    }
    float stringBeta = beta;
    if (p.bodyVoicing == 2) stringBeta *= std::exp(0.3f * noiseLanesB.s2[3] * noiseLanesB.gain[3]);

    const float bowVelocity = controlSample();

    drive.bodyFeed = bodyFeed;
    for (int k = 0; k < strings::kCount; ++k)
        driveString(k, bowVelocity, activeCount, stringBeta);
    float waves[strings::kCount];
    quad.step(strings, drive, waves);
    float sum = 0.0f;
    float slipEngagement = 0.0f;
    for (int k = 0; k < strings::kCount; ++k)
    {
        sum += finishString(k, waves[k], bodyFeed);
        if (stringActive[k] && !strings[k].contactA.stuck)
            slipEngagement += control[k].engagement * kRosinShare[k];
    }

    // Bridge signal: the strings, an attack bite (the fast part of the sum) and rosin noise where the bow
    // slips.
    bridgeSmooth = flushTiny(bridgeSmooth + (sum - bridgeSmooth) * biteSmoothCoef);
    biteRamp += (1.0f - biteRamp) * biteRampCoef;
    const float w = rosinRng.white();
    const float t3 = w - rosinIc2;
    const float t1 = rosinA1 * rosinIc1 + rosinA2 * t3;
    const float t2 = rosinIc2 + rosinA2 * rosinIc1 + rosinA3 * t3;
    rosinIc1 = flushTiny(2.0f * t1 - rosinIc1);
    rosinIc2 = flushTiny(2.0f * t2 - rosinIc2);
    const float rosinHigh = w - kSqrt2 * t1 - t2;
    rosinLow = flushTiny(rosinLow + (rosinHigh - rosinLow) * rosinLowCoef);

    const float gritMix = p.gritLevel * p.gritFriction;
    bridge = sum + (sum - bridgeSmooth) * biteRamp * 2.981072f * biteBoost1 +
             (1.0f + 2.0f * biteBoost2) * std::fabs(bowVelocity) * gritMix * 2.2f * slipEngagement * rosinLow;
    biteBoost1 = flushTiny(biteBoost1 * biteDecay1);
    biteBoost2 = flushTiny(biteBoost2 * biteDecay2);

    hiss = std::sqrt(std::max(bowForce0, 0.0f)) * gritMix * 0.025f * bowLevel * hissLow;
}

float ViolinPlayer::forceCurve(float forceLevel)
{
    // (level / 0.3)^0.15: the bow presses a little harder, relatively, when it moves slowly. Held bows
    // sit on one level, so the power is cached.
    if (forceLevel != lastForceLevel)
    {
        lastForceLevel = forceLevel;
        forcePower = std::pow(std::max(forceLevel, 0.01f) / 0.3f, 0.15f);
    }
    return forcePower;
}

[[gnu::always_inline]] inline float ViolinPlayer::controlSample()
{
    const EngineParams& p = *params;

    // Bow level time constant.
    float tau;
    if (!(legato && bowTarget > 0.0f))
    {
        if (bowTarget <= bowLevel)
            tau = 0.05f * p.release;
        else
        {
            if (p.gritBite != lastGritBite)
            {
                lastGritBite = p.gritBite;
                biteAttackFactor = std::exp2(2.0f * (0.5f - p.gritBite));
            }
            tau = 0.03f * p.attack * (1.3f - 0.6f * strokeVelocity) * biteAttackFactor;
        }
    }
    else
        tau = 0.4f;
    const double slowStart = (p.bowControl == 0 || p.bowControl == 1) ? 0.12 : 0.02;
    if (bowTarget > 0.0f && controllerDriven && time - strokeStart > slowStart) tau = std::min(tau, 0.01f);
    if (quickRestroke) tau = std::min(tau, 0.004f);
    if (tau != lastBowTau)
    {
        lastBowTau = tau;
        bowCoef = 1.0f - std::exp(-2.0f * dt / tau);
    }
    bowStage = flushTiny(bowStage + (bowTarget - bowStage) * bowCoef);
    bowLevel = flushTiny(bowLevel + (bowStage - bowLevel) * bowCoef);

    // Bow travel: a full bow at level 1 takes 3 s; at the end of the hair the bow changes.
    bowPosition = std::clamp(bowPosition + bowDirection * bowLevel * dt * (1.0f / 3.0f), 0.0f, 1.0f);
    if (bowTarget > 0.0f && !bowChangePending &&
        ((bowDirection > 0.0f && bowPosition >= 0.98f) || (bowDirection < 0.0f && bowPosition <= 0.02f)))
    {
        bowChangePending = true;
        nextDirection = -bowDirection;
        bowChangeRamp = 1.0f;
    }

    // Bow change: the speed dips to 0 over 8 ms and recovers over 15 ms.
    float shape = 1.0f;
    if (bowChangePending)
    {
        const float r0 = bowChangeRamp;
        float r = r0 - dt / (r0 > 0.0f ? 0.008f : 0.015f);
        if (r0 > 0.0f && r <= 0.0f)
        {
            bowDirection = nextDirection;
            for (StringControl& c : control)
                if (c.engagement > 0.5f)
                {
                    c.guideTime = 0.0f;
                    c.guideAmount = 1.0f;
                    c.regularity = 0.0f;
                }
        }
        if (r > -1.0f)
            shape = r * r;
        else
        {
            r = 1.0f;
            bowChangePending = false;
        }
        bowChangeRamp = r;
    }
    bowChangeShape = shape;

    biteEnv = flushTiny(biteEnv * 0.99985f);

    // Release blend: 1 lifts the bow off the string.
    float releaseTarget, releaseCoef;
    if (bowTarget > 0.0f || (bowResting && !quickRestroke))
    {
        releaseTarget = 0.0f;
        releaseCoef = releaseCoefFast;
    }
    else
    {
        releaseTarget = 1.0f;
        releaseCoef = releaseCoefSlow;
    }
    releaseBlend = flushTiny(releaseBlend + (releaseTarget - releaseBlend) * releaseCoef);

    // Noise lanes and per-sample noise.
    float white[8], lane[8];
    for (int i = 0; i < 6; ++i)
        white[i] = noiseRng.white();
    white[6] = vibratoRng.white();
    white[7] = noiseRng.white();
    noiseLanesA.step(white, lane);
    noiseLanesB.step(white + 4, lane + 4);
    const float velSlow = lane[0], velFast = lane[1], forceWobble = lane[2], pitchSlow = lane[3];
    const float pitchFast = lane[4], rateWobble = lane[5], depthWobble = lane[6];
    slipNoiseBase = flushTiny(noiseRng.white() * (1.0f - slipNoisePole) + slipNoiseBase * slipNoisePole);
    const float hw = noiseRng.white();
    hissHp = flushTiny((hissHp + hw - hissLastWhite) * hissHpPole);
    hissLastWhite = hw;
    hissLow = flushTiny(hissHp * (1.0f - hissLpPole) + hissLow * hissLpPole);

    // Force level: the attack pushes ahead of the bow's speed.
    float forceLevel = bowLevel;
    if (time - strokeStart < 0.15 && !legato)
        forceLevel = std::max(bowLevel + 0.3f * std::max(bowStage - bowLevel, 0.0f), 0.2f * bowTarget);

    // Pressure ("Mod Wheel Pressure") and brightness.
    float pressure = 0.0f;
    if (p.bowControl == 6)
        pressure = modWheel <= 0.8f ? 0.75f * modWheel / 0.8f : 0.75f + (modWheel - 0.8f) / 0.2f;
    pressureSmoothed = flushTiny(pressureSmoothed + (pressure - pressureSmoothed) * pressureCoef);
    const float q = p.tone + pressureSmoothed;
    if (q != lastBrightnessInput)
    {
        lastBrightnessInput = q;
        brightness = q >= -1.0f ? std::exp2(0.5f * std::min(q, 1.0f)) : 0.70710677f;
    }

    const float restForce = bowResting && bowTarget <= 0.0f ? 0.085f : 0.0f;
    bowForce0 = std::max((1.0f - releaseBlend - 0.15f) / 0.85f, 0.0f) *
                std::max(1.0f + p.gritLevel * 0.025f * forceWobble, 0.0f) *
                (1.0f + 0.3f * (0.5f - bowPosition)) * (0.5f + 0.5f * shape) * (1.0f + 2.0f * biteEnv) *
                (forceCurve(forceLevel) * forceLevel + restForce) * 14.0f * brightness;

    const float bowVelocity =
        (1.0f + p.gritLevel * (0.02f * velSlow + 0.025f * velFast)) * shape * bowLevel * bowDirection;

    // Vibrato.
    vibratoTime += dt;
    float vibTarget = 0.0f;
    if (vibratoArmed && vibratoTime >= vibratoOnset)
    {
        const float x = std::clamp(vibratoTime - vibratoRampStart, 0.0f, 1.0f);
        vibTarget = (1.0f + 0.2f * x * x * (3.0f - 2.0f * x)) * vibratoAmount;
    }
    const float vk = vibratoArmed ? vibratoAttackCoef : vibratoReleaseCoef;
    vibratoEnv1 = flushTiny(vibratoEnv1 + (vibTarget - vibratoEnv1) * vk);
    vibratoEnv2 = flushTiny(vibratoEnv2 + (vibratoEnv1 - vibratoEnv2) * vk);
    if (!vibratoArmed && vibratoEnv1 < 0.03f && vibratoEnv2 < 0.03f) vibratoEnv1 = vibratoEnv2 = 0.0f;
    // It starts 10 % slow and reaches full speed as it grows.
    const float grown = std::min(vibratoEnv2 / std::max(vibratoAmount, 0.05f), 1.0f);
    vibratoPhase += (1.0f - 0.1f * (1.0f - grown)) * (1.0f + 0.1f * rateWobble) * p.vibratoRateHz *
                    vibratoRateJitter * dt;
    vibratoPhase = wrapPhase(vibratoPhase);
    const bool wheelDrivesBow = p.bowControl == 2 || p.bowControl == 6;
    const float depth = std::min(std::max(1.0f + 0.12f * depthWobble, 0.0f) * vibratoEnv2 * p.vibratoDepth +
                                     (wheelDrivesBow ? 0.0f : modWheel),
                                 1.0f);
    const float u = vibratoPhase < 0.5f ? vibratoPhase : vibratoPhase - 1.0f;
    float y = 8.0f * u - 16.0f * u * std::fabs(u);
    y = y + 0.225f * (y * std::fabs(y) - y);
    vibratoCents = 38.0f * y * depth;

    driftCents = 1.5f * (pitchSlow + pitchFast);
    slipNoiseCommon = p.gritLevel * p.gritFriction * 0.03f * slipNoiseBase;

    const float b = p.bowingInverse;
    guideBase = b;
    guideShare = std::min(b / 0.27f, 1.0f) * (1.0f - b);
    return bowVelocity;
}

[[gnu::always_inline]] inline void ViolinPlayer::driveString(int k, float bowVelocity, int activeCount,
                                                             float stringBeta)
{
    const EngineParams& p = *params;
    StringControl& c = control[k];
    StringWaveguide& sw = strings[k];
    const bool active = stringActive[k];

    const float engageTarget = active ? (activeCount == 1 ? 1.0f : 0.65f) : 0.0f;
    c.engagement = flushTiny(c.engagement + (engageTarget - c.engagement) * engageCoef);

    // Glide of pitch and finger.
    if (c.glideRate > 0.0f)
    {
        const float r = std::min(c.glideRate * 3.0f * dt, 1.0f);
        c.logFreq += (c.logFreqTarget - c.logFreq) * r;
        if (c.couplingTarget > 0.0f) c.coupling += (c.couplingTarget - c.coupling) * r;
        if (std::fabs(c.logFreqTarget - c.logFreq) < 1e-4)
        {
            c.glideRate = 0.0f;
            c.logFreq = c.logFreqTarget;
            c.coupling = c.couplingTarget;
        }
    }

    // The note on this string: the most recent held slot on it.
    const HeldNote* note = stringNote[k] >= 0 ? &notes[stringNote[k]] : nullptr;
    const bool open = c.couplingTarget <= 0.0f;
    float bend = 0.0f, cents;
    if (note != nullptr)
    {
        bend = (note->isMpe ? note->bend * p.mpeBendRange : 0.0f) + pitchBend * p.bendRange;
        if (c.harmonicNumber >= 1)
            cents = 0.0f;
        else if (open)
            cents = c.openCents;
        else
            cents = (vibratoCents * (note->ownPitch ? 0.0f : 1.0f) + driftCents) * c.engagement +
                    c.correctionCents + c.scoopCents;
    }
    else
    {
        cents = open ? c.openCents : 0.0f;
        const float lvl = sw.level();
        if (!open && c.engagement < 0.01f && lvl < 1e-4f && !c.holdFinger)
        {
            // The string has fallen quiet: the finger lifts.
            c.coupling = c.couplingTarget = 0.0f;
            c.glideRate = 0.0f;
            c.harmonicNumber = 0;
            c.logFreq = c.logFreqTarget = std::log(c.openFreq);
        }
        if (c.holdFinger && lvl < 1e-5f) c.holdFinger = false;
    }
    c.scoopCents *= scoopDecay;
    if (std::fabs(c.scoopCents) < 0.05f) c.scoopCents = 0.0f;

    const float openShift = open ? c.openCents : 0.0f;
    const float pitchArg =
        float(c.logFreq + double(bend * (kLn2 / 12.0f) + (cents - openShift) * (kLn2 / 1200.0f)));
    const bool held = note != nullptr;
    if (pitchArg != c.lastPitchArg || openShift != c.lastOpenShift || c.openCents != c.lastOpenCents ||
        held != c.lastHeld)
    {
        c.lastHeld = held;
        c.lastPitchArg = pitchArg;
        c.lastOpenShift = openShift;
        c.lastOpenCents = c.openCents;
        c.guideHz = std::exp(pitchArg);
        c.f = openShift != 0.0f ? c.guideHz * std::exp2(openShift / 1200.0f) : c.guideHz;
        // Below its open pitch the string can only sound its open pitch (the whole string vibrates, the
        // finger has nothing to stop): the guide, the watchdog and the grit follow what it plays.
        c.belowOpen = false;
        if (held && c.f < 1.03f * float(c.openFreq))
        {
            const float openNow = float(c.openFreq) * std::exp2(c.openCents / 1200.0f);
            if (c.f < 0.9999f * openNow) // clearly below: the open string itself is left bit for bit
            {
                c.belowOpen = true;
                c.f = openNow;
                c.guideHz = float(c.openFreq);
            }
        }
    }
    const float f = c.f;

    // A bent open string is stopped.
    const float g = (bend > 0.01f && c.coupling <= 0.0f) ? 100.0f : c.coupling;

    if (std::fabs(f - c.lastF) > 2e-5f * f || std::fabs(stringBeta - c.lastBeta) > 1e-4f ||
        std::fabs(g - c.lastG) > 1e-6f)
    {
        sw.bowPos = stringBeta;
        sw.torsionCoupling = std::min(stringBeta / 0.08f, 1.0f) * strings::torsionCouplingBase[k];
        sw.openHz = c.openFreq * std::exp2(double(c.openCents) / 1200.0);
        sw.openPeriod = rate / sw.openHz;
        sw.design(f, g);
        quad.load(k, sw);
        c.lastF = f;
        c.lastBeta = stringBeta;
        c.lastG = g;
    }

    const float ratio250 = 250.0f / f;
    const float grit = std::min(ratio250 * ratio250, 1.0f) * p.gritLevel * 0.03f * p.gritFriction;
    sw.contactA.gritAmount = grit;
    sw.contactB.gritAmount = grit;

    // Pluck pulse: 2 ms of constant push through a 1.8 kHz low-pass, entering at contact B.
    drive.pluck[k] = 0.0f;
    if (c.pluckAmp > 0.0f)
    {
        c.pluckSignal = flushTiny((1.0f - pluckPole) * (c.pluckTime < 0.002f ? c.pluckAmp : 0.0f) +
                                  pluckPole * c.pluckSignal);
        c.pluckTime += dt;
        if (c.pluckTime > 0.05f) c.pluckAmp = c.pluckSignal = 0.0f;
        drive.pluck[k] = c.pluckSignal;
    }

    const float force =
        sw.forceBetaFactor * bowForce0 * c.engagement * strings::forceScale[k] * c.pressureAdapt;

    // Helmholtz guide.
    if (!active)
        c.guideActive = false;
    else
    {
        if (!c.guideActive && sw.level() < 0.001f)
        {
            c.guideTime = 0.0f;
            c.guideAmount = 1.0f;
            c.regularity = 0.0f;
        }
        c.guideActive = true;
        if (c.guideAmount >= 1.0f) c.guideTime += dt;
    }
    if (!(active && c.regularity <= 0.8f && c.guideTime <= 0.25f))
        c.guideAmount = std::max(c.guideAmount - guideFade, 0.0f);
    const float blend = guideShare * c.guideAmount + guideBase;
    bool guideStick = true;
    if (active && force > 1e-4f && blend > 0.0f)
    {
        c.guidePhase += c.guideHz * dt;
        c.guidePhase = wrapPhase(c.guidePhase);
        guideStick = c.guidePhase < 1.0f - sw.betaEff;
    }

    const float kappa = (active ? 1.0f : p.sympathy) * strings::bridgeOutScale[k];

    QuadDrive& d = drive;
    d.bowVelocity[k] = c.engagement > 0.001f ? bowVelocity : 0.0f; // a string the bow has left sees no bow
    d.force[k] = force;
    d.guideBlend[k] = blend;
    d.guideStick[k] = guideStick ? -1 : 0;
    d.coupling[k] = kappa;
    d.slipNoise[k] = slipNoiseCommon * strings::slipNoiseScale[k];
    d.grit[k] = grit;
    stringOpen[k] = open;
}

[[gnu::always_inline]] inline float ViolinPlayer::finishString(int k, float x, float bodyFeed)
{
    StringControl& c = control[k];
    StringWaveguide& sw = strings[k];
    const float kappa = drive.coupling[k];
    const float force = drive.force[k];
    const float out = sw.bridgeOutput(x, kappa, bodyFeed, params->balanceOn);

    if (stringActive[k] && force > 1e-4f)
    {
        float* target = nullptr;
        // A note bent below the open pitch sounds the open string, so it tunes the open string.
        if (c.glideRate <= 0.0f && c.harmonicNumber < 1)
            target = stringOpen[k] || c.belowOpen ? &c.openCents : &c.correctionCents;
        watchHelmholtz(k, sw.contactA.stuck, float(rate) / c.f, target);
    }
    else
    {
        c.regularity = 1.0f;
        c.cycleCount = 0.0f;
    }
    return out;
}

} // namespace ostria
