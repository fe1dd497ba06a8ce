// Preparation, tuning and design of the four strings, and the one-string form of their step.
#include "StringQuad.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// The reflections' smallest cutoff per hertz of the sounding pitch (see design()).
constexpr double kCutoffPerHz = 12.0;

// Phase delay, in samples, of the one-pole low-pass with pole p (0 <= p < 1) at angular frequency w
// (radians per sample, 0 < w < pi); negative, so that adding it shortens a line by the filter's own
// delay. sin w and cos w are shared by the three filters of a design.
double phaseDelay(double p, double w, double sinW, double cosW)
{
    const double y = p * sinW, x = 1.0 - p * cosW; // x > 0: the angle lies in (-pi/2, pi/2)
    const double a = y >= 0.0 ? StringQuad::atanNonNegative(y / x) : -StringQuad::atanNonNegative(-y / x);
    return -a / w;
}

FrictionContact contactFrom(const StringQuad::ContactLanes& c, int k)
{
    FrictionContact f;
    c.store(k, f);
    return f;
}
} // namespace

// atan(x) for x >= 0 to within about two units in the last place of a double: a rational form on
// |x| <= 0.66 after reduction by pi/4 or pi/2 (the low bits of pi/4 added back). The lengths it feeds are
// floats, so they come out as with the library's atan2, at a fraction of its cost; the design runs every
// few samples under vibrato.
double StringQuad::atanNonNegative(double x) noexcept
{
    constexpr double P[5] = {-8.750608600031904122785e-1, -1.615753718733365076637e1,
                             -7.500855792314704667340e1, -1.228866684490136173410e2,
                             -6.485021904942025371773e1};
    constexpr double Q[5] = {2.485846490142306297962e1, 1.650270098316988542046e2, 4.328810604912902668951e2,
                             4.853903996359136964868e2, 1.945506571482613964425e2};
    constexpr double kLowBitsOfQuarterPi = 3.061616997868382943065e-17;
    double base = 0.0, low = 0.0;
    if (x > 2.41421356237309504880) // tan(3 pi / 8)
    {
        base = 0.5 * kPi;
        low = 2.0 * kLowBitsOfQuarterPi;
        x = -1.0 / x;
    }
    else if (x > 0.66)
    {
        base = 0.25 * kPi;
        low = kLowBitsOfQuarterPi;
        x = (x - 1.0) / (x + 1.0);
    }
    const double z = x * x;
    const double p = (((P[0] * z + P[1]) * z + P[2]) * z + P[3]) * z + P[4];
    const double q = ((((z + Q[0]) * z + Q[1]) * z + Q[2]) * z + Q[3]) * z + Q[4];
    return base + ((x * (z * p / q) + x) + low);
}

void StringQuad::prepare(double engineRate)
{
    for (int k = 0; k < kLanes; ++k)
    {
        StringWaveguide& s = string[k];
        s.prepare(engineRate, k);
        for (int j = 0; j < kLines; ++j)
        {
            DelayLine& l = s.line[j];
            // DL2 and DL4 take the odd places of the ring of the line before them.
            const bool partner = j == StringWaveguide::kBtoA || j == StringWaveguide::kFingerToB;
            ring[j][k] = partner ? s.line[j - 1].ring.data() + 1 : l.ring.data();
            mask[j] = l.mask;
            stride[j] = l.ways;
        }
        seedA[k] = 24301u + 15838u * uint32_t(k);
        seedB[k] = 32220u + 15838u * uint32_t(k);
        setContactDefaults(k);
    }
    clear();
}

void StringQuad::setContactDefaults(int k) noexcept
{
    const double rate = string[k].rate;
    FrictionContact c;
    c.setDefaults(rate, seedA[k]);
    contactA.load(k, c);
    c.setDefaults(rate, seedB[k]);
    contactB.load(k, c);
}

void StringQuad::tune(int k, double f) noexcept
{
    StringWaveguide& s = string[k];
    s.tune(f, k);
    forceShareA[k] = 1.0f;
    torsionCoupling[k] = strings::torsionCouplingBase[k];

    const double rate = s.rate;
    const double nyq = 0.45 * rate;
    bridgeCutoff[k] = std::min(nyq, 8000.0 * std::sqrt(f / 440.0));
    bridgePole[k] = bridgeBasePole[k] = poleFor(bridgeCutoff[k], rate);
    nutPole[k] = poleFor(std::min(nyq, strings::nutCutoffHz[k]), rate);
    torsionPole[k] = poleFor(std::min(nyq, 3000.0), rate);
    fingerCutoff[k] = std::min(nyq, 8000.0);
    fingerPole[k] = fingerBasePole[k] = poleFor(fingerCutoff[k], rate);

    setContactDefaults(k);
    design(k, f, 0.0);
}

void StringQuad::placeBow(int k, float bowPos, float coupling) noexcept
{
    string[k].bowPos = bowPos;
    torsionCoupling[k] = coupling;
}

void StringQuad::setOpen(int k, double openHz) noexcept
{
    StringWaveguide& s = string[k];
    s.openHz = openHz;
    s.openPeriod = s.rate / openHz;
}

void StringQuad::design(int k, double f, double g) noexcept
{
    StringWaveguide& s = string[k];
    const double rate = s.rate, openPeriod = s.openPeriod;
    g = std::max(g, 0.0);
    const double period = std::min(rate / f, openPeriod);
    const double dB = std::min(0.5 * period, double(s.bowPos) * openPeriod);
    const double wB = std::min(0.03 * period, double(s.bowWidth) * openPeriod);
    const bool fingered = g > 0.0 && period < 0.999 * openPeriod;
    // A short string reflects thousands of times a second: with the reflections' fixed cutoffs its
    // fundamental would lose as much at every one of them as a long string's does, and a high note would
    // ring for a few milliseconds once the bow leaves it. The cutoffs stay at least kCutoffPerHz times
    // the sounding pitch.
    const double shortCutoff = std::min(0.45 * rate, kCutoffPerHz * f);
    bridgePole[k] = shortCutoff > bridgeCutoff[k] ? poleFor(shortCutoff, rate) : bridgeBasePole[k];
    fingerPole[k] = shortCutoff > fingerCutoff[k] ? poleFor(shortCutoff, rate) : fingerBasePole[k];
    const double w = kTwoPi * f / rate;
    const double sinW = std::sin(w), cosW = std::cos(w);
    const double phiBridge = phaseDelay(bridgePole[k], w, sinW, cosW);
    const double phiNut = phaseDelay(nutPole[k], w, sinW, cosW);
    const double phiFinger = fingered ? phaseDelay(fingerPole[k], w, sinW, cosW) : phiNut;

    const double d0 = std::max(dB + phiBridge, 2.0);
    const double d1 = std::max(wB, 2.0);
    // Fingered, the nut side also passes the finger filter: its delay comes off that side too, so that
    // both sides of a light finger (a natural harmonic) resonate at the same period.
    const double d5 = std::max((fingered ? openPeriod - period + phiFinger : 4.0) + phiNut, 2.0);
    const double toFinger = fingered ? period + phiFinger : openPeriod - d5 + phiNut;
    const double d3 = std::max((toFinger - (d0 - phiBridge) - 2.0 * d1) / 2.0, 2.0);
    const double ratio = std::max(double(s.torsionRatio), 1.0);
    const double d6 = std::max((dB + wB) / ratio, 2.0);
    const double d7 = std::max((period - dB - wB) / ratio, 2.0);

    // The rings are sized for 110 Hz; these bounds only bite for settings far outside that.
    using L = StringWaveguide;
    auto fit = [](double d, const DelayLine& l) { return float(std::min(d, double(l.maxLength()))); };
    s.len0 = fit(d0, s.line[L::kBowBridge]);
    s.len1 = fit(d1, s.line[L::kAtoB]);
    s.len3 = fit(d3, s.line[L::kBtoFinger]);
    s.len5 = fit(d5, s.line[L::kNut]);
    s.len6 = fit(d6, s.line[L::kTorsionBridge]);
    s.len7 = fit(d7, s.line[L::kTorsionFinger]);
    // Both lines of a pair are read at the same length: one tap serves both.
    auto setTap = [&](float length, int j0, int j1)
    {
        const DelayLine::Tap tap = DelayLine::tapFor(length);
        for (int j : {j0, j1})
        {
            offset[j][k] = tap.offset;
            for (int t = 0; t < 4; ++t)
                weight[j][t][k] = tap.w[t];
        }
    };
    setTap(s.len0, L::kBowBridge, L::kBowBridge);
    setTap(s.len1, L::kAtoB, L::kBtoA);
    setTap(s.len3, L::kBtoFinger, L::kFingerToB);
    setTap(s.len5, L::kNut, L::kNut);
    setTap(s.len6, L::kTorsionBridge, L::kTorsionBridge);
    setTap(s.len7, L::kTorsionFinger, L::kTorsionFinger);
    fingerCoupling[k] = fingered ? float(g) : 0.0f;
    invOnePlusW[k] = 1.0f / (1.0f + torsionCoupling[k]);
    invOnePlusG[k] = 1.0f / (1.0f + fingerCoupling[k]);
    s.betaEff = float((dB + wB) / period);
    // (betaEff / 0.08)^-1.25 as 1 / (x x^(1/4)): two square roots instead of pow; the float matched
    // pow's in each of 20 million values tried.
    const double x = double(s.betaEff) / 0.08;
    s.forceBetaFactor = float(1.0 / (x * std::sqrt(std::sqrt(x))));
}

void StringQuad::clear() noexcept
{
    for (int k = 0; k < kLanes; ++k)
    {
        for (auto& l : string[k].line)
            l.clear();
        position[k] = 0;
        bridgeState[k] = nutState[k] = torsionBridgeState[k] = torsionFingerState[k] = 0.0f;
        fingerStateB[k] = fingerStateN[k] = 0.0f;
        bridgeWave[k] = torsionVelocity[k] = balanceState[k] = 0.0f;
        for (ContactLanes* st : {&contactA, &contactB})
        {
            st->stuck[k] = 0;
            st->slip[k] = st->heatFast[k] = st->heatSlow[k] = st->grit[k] = st->staticLimit[k] = 0.0f;
        }
        contactA.seed[k] = seedA[k];
        contactB.seed[k] = seedB[k];
    }
}

FrictionContact StringQuad::contact(int k, bool b) const noexcept
{
    return contactFrom(b ? contactB : contactA, k);
}

StringQuad::LaneArrivals StringQuad::arriveLane(int k, const QuadDrive& d) noexcept
{
    using L = StringWaveguide;
    auto read = [&](int j)
    {
        const uint32_t w = stride[j];
        const float* r = ring[j][k] + w * ((position[k] - offset[j][k]) & mask[j]);
        return (r[0] * weight[j][0][k] + r[w] * weight[j][1][k]) +
               (r[2 * w] * weight[j][2][k] + r[3 * w] * weight[j][3][k]);
    };
    LaneArrivals a;
    for (int j = 0; j < kLines; ++j)
        a.r[j] = read(j);
    bridgeState[k] = flushTiny(a.r[L::kBowBridge] + (bridgeState[k] - a.r[L::kBowBridge]) * bridgePole[k]);
    nutState[k] = flushTiny(a.r[L::kNut] + (nutState[k] - a.r[L::kNut]) * nutPole[k]);
    const float r6 = a.r[L::kTorsionBridge], r7 = a.r[L::kTorsionFinger];
    torsionBridgeState[k] = flushTiny(r6 + (torsionBridgeState[k] - r6) * torsionPole[k]);
    torsionFingerState[k] = flushTiny(r7 + (torsionFingerState[k] - r7) * torsionPole[k]);
    a.b = d.coupling[k] * d.bodyFeed - 0.998f * bridgeState[k];
    a.n = 0.998f * nutState[k];
    a.t6 = 0.7f * torsionBridgeState[k];
    a.t7 = 0.7f * torsionFingerState[k];
    a.tauIn = -a.t6 - a.t7;
    return a;
}

void StringQuad::laneContacts(int k, const QuadDrive& d, const LaneArrivals& a, float& cA, float& cB) noexcept
{
    using L = StringWaveguide;
    FrictionContact fa = contactFrom(contactA, k);
    FrictionContact fb = contactFrom(contactB, k);
    fa.gritAmount = fb.gritAmount = d.grit[k];
    const float vb = d.bowVelocity[k], force = d.force[k], blend = d.guideBlend[k];
    const bool guideStick = d.guideStick[k] != 0;

    // Contact A, where the bow force acts; the Helmholtz guide blends in or takes over.
    const float w = torsionCoupling[k];
    const float vA = a.r[L::kBtoA] + a.b + a.tauIn;
    const float forceA = force * forceShareA[k] * (1.0f + w);
    if (blend <= 0.0f || forceA <= 1e-6f)
        cA = fa.friction(vb, vA, forceA);
    else
    {
        const float dv = vb - vA;
        const float lim = forceA * fa.muDynamic;
        const float guided = guideStick ? dv : std::min(std::max(dv, -lim), lim);
        if (blend >= 1.0f)
        {
            cA = guided;
            fa.stuck = guideStick;
            fa.slip = guideStick ? 0.0f : std::fabs(dv);
        }
        else
        {
            const float fr = fa.friction(vb, vA, forceA);
            cA = fr + blend * (guided - fr);
        }
    }
    if (force > 1e-6f && !fa.stuck) cA += fa.slip * d.slipNoise[k];
    const float tauA = w * cA * invOnePlusW[k] + a.tauIn;

    // Contact B, one bow-width further along.
    const float vB = a.r[L::kAtoB] + a.r[L::kFingerToB] + tauA;
    cB = fb.friction(vb, vB, force * (1.0f - forceShareA[k]));
    if (force > 1e-6f && !fb.stuck) cB += fb.slip * d.slipNoise[k];
    if (d.pluck[k] != 0.0f) cB += d.pluck[k];
    contactA.load(k, fa);
    contactB.load(k, fb);
    torsionVelocity[k] = w * cB * invOnePlusW[k] + tauA;
}

void StringQuad::laneFinger(int k, float r3, float n, float& yB, float& yN) noexcept
{
    // g = 0 is transparent, a large g reflects nearly everything.
    const float g = fingerCoupling[k];
    const float invG = invOnePlusG[k];
    yB = (-n - g * r3) * invG;
    yN = (r3 + g * n) * invG;
    if (g > 0.0f)
    {
        fingerStateB[k] = flushTiny(yB + (fingerStateB[k] - yB) * fingerPole[k]);
        fingerStateN[k] = flushTiny(yN + (fingerStateN[k] - yN) * fingerPole[k]);
        yB = 0.997f * fingerStateB[k];
        yN = 0.997f * fingerStateN[k];
    }
    else
    {
        // Transparent junction: the states follow the wave so that a later finger starts from it.
        fingerStateB[k] = flushTiny(yB);
        fingerStateN[k] = flushTiny(yN);
    }
}

float StringQuad::stepLane(int k, const QuadDrive& d) noexcept
{
    using L = StringWaveguide;
    const LaneArrivals a = arriveLane(k, d);
    bridgeWave[k] = a.r[L::kBowBridge];
    float cA, cB, yB, yN;
    laneContacts(k, d, a, cA, cB);
    laneFinger(k, a.r[L::kBtoFinger], a.n, yB, yN);

    const float inv1w = invOnePlusW[k];
    const float tauC = torsionVelocity[k] - a.tauIn;
    const uint32_t p = ++position[k];
    auto write = [&](int j, float x)
    {
        const float v = flushTiny(x);
        const uint32_t i = p & mask[j], w = stride[j];
        float* r = ring[j][k];
        r[w * i] = v;
        if (i < DelayLine::kGuard) r[w * (i + mask[j] + 1)] = v;
    };
    write(L::kBowBridge, a.r[L::kBtoA] + cA * inv1w);
    write(L::kAtoB, a.b + cA * inv1w);
    write(L::kBtoA, a.r[L::kFingerToB] + cB * inv1w);
    write(L::kBtoFinger, a.r[L::kAtoB] + cB * inv1w);
    write(L::kFingerToB, yB);
    write(L::kNut, yN);
    write(L::kTorsionBridge, tauC - a.t7);
    write(L::kTorsionFinger, tauC - a.t6);
    return a.r[L::kBowBridge];
}

} // namespace ostria
