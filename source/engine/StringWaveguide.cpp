#include "StringWaveguide.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// Phase delay, in samples, of the one-pole low-pass with pole p at angular frequency w (radians per
// sample); negative, so that adding it shortens a line by the filter's own delay.
double phaseDelay(double p, double w)
{
    return -std::atan2(p * std::sin(w), 1.0 - p * std::cos(w)) / w;
}
} // namespace

void StringWaveguide::prepare(double engineRate, int k)
{
    rate = engineRate;
    // Room for the longest length at the lowest pitch (110 Hz) at this rate.
    const int a = int(std::floor(engineRate / 110.0));
    const int shortCount = (a + 8) / 3 + 8;
    const int gapCount = (a + 8) / 8 + 8;
    const int longCount = a + 16;
    line[kBowBridge].allocate(shortCount);
    line[kAtoB].allocate(gapCount);
    line[kBtoA].allocate(gapCount);
    line[kBtoFinger].allocate(longCount);
    line[kFingerToB].allocate(longCount);
    line[kNut].allocate(longCount);
    line[kTorsionBridge].allocate(shortCount);
    line[kTorsionFinger].allocate(longCount);

    balancePole = poleFor(700.0, engineRate);
    balanceGain = float(std::pow(10.0, strings::balanceDb[k] / 20.0));
    outScale = strings::bridgeOutScale[k];
    contactA.setDefaults(engineRate, 24301u + 15838u * uint32_t(k));
    contactB.setDefaults(engineRate, 32220u + 15838u * uint32_t(k));
    clear();
}

void StringWaveguide::tune(double f, int k)
{
    openHz = f;
    openPeriod = rate / f;
    bowPos = 0.08f;
    bowWidth = 0.003f;
    forceShareA = 1.0f;
    torsionCoupling = strings::torsionCouplingBase[k];
    torsionRatio = strings::torsionRatio[k];

    const double nyq = 0.45 * rate;
    bridgePole = poleFor(std::min(nyq, 8000.0 * std::sqrt(f / 440.0)), rate);
    nutPole = poleFor(std::min(nyq, strings::nutCutoffHz[k]), rate);
    torsionPole = poleFor(std::min(nyq, 3000.0), rate);
    fingerPole = poleFor(std::min(nyq, 8000.0), rate);

    contactA.setDefaults(rate, 24301u + 15838u * uint32_t(k));
    contactB.setDefaults(rate, 32220u + 15838u * uint32_t(k));
    design(f, 0.0);
}

void StringWaveguide::design(double f, double g)
{
    g = std::max(g, 0.0);
    const double period = std::min(rate / f, openPeriod);
    const double dB = std::min(0.5 * period, double(bowPos) * openPeriod);
    const double wB = std::min(0.03 * period, double(bowWidth) * openPeriod);
    const bool fingered = g > 0.0 && period < 0.999 * openPeriod;
    const double w = kTwoPi * f / rate;
    const double phiBridge = phaseDelay(bridgePole, w);
    const double phiNut = phaseDelay(nutPole, w);
    const double phiFinger = fingered ? phaseDelay(fingerPole, w) : phiNut;

    const double d0 = std::max(dB + phiBridge, 2.0);
    const double d1 = std::max(wB, 2.0);
    // Fingered, the nut side also passes the finger filter: its delay comes off that side too, so that
    // both sides of a light finger (a natural harmonic) resonate at the same period.
    const double d5 = std::max((fingered ? openPeriod - period + phiFinger : 4.0) + phiNut, 2.0);
    const double toFinger = fingered ? period + phiFinger : openPeriod - d5 + phiNut;
    const double d3 = std::max((toFinger - (d0 - phiBridge) - 2.0 * d1) / 2.0, 2.0);
    const double ratio = std::max(double(torsionRatio), 1.0);
    const double d6 = std::max((dB + wB) / ratio, 2.0);
    const double d7 = std::max((period - dB - wB) / ratio, 2.0);

    // The rings are sized for 110 Hz; these bounds only bite for settings far outside that.
    auto fit = [](double d, const DelayLine& l) { return float(std::min(d, double(l.maxLength()))); };
    len0 = fit(d0, line[kBowBridge]);
    len1 = fit(d1, line[kAtoB]);
    len3 = fit(d3, line[kBtoFinger]);
    len5 = fit(d5, line[kNut]);
    len6 = fit(d6, line[kTorsionBridge]);
    len7 = fit(d7, line[kTorsionFinger]);
    tap0 = DelayLine::tapFor(len0);
    tap1 = DelayLine::tapFor(len1);
    tap3 = DelayLine::tapFor(len3);
    tap5 = DelayLine::tapFor(len5);
    tap6 = DelayLine::tapFor(len6);
    tap7 = DelayLine::tapFor(len7);
    fingerCoupling = fingered ? float(g) : 0.0f;
    invOnePlusW = 1.0f / (1.0f + torsionCoupling);
    invOnePlusG = 1.0f / (1.0f + fingerCoupling);
    betaEff = float((dB + wB) / period);
    forceBetaFactor = float(std::pow(double(betaEff) / 0.08, -1.25));
}

void StringWaveguide::clear()
{
    for (auto& l : line)
        l.clear();
    bridgeState = nutState = torsionBridgeState = torsionFingerState = 0.0f;
    fingerStateB = fingerStateN = 0.0f;
    bridgeWave = torsionVelocity = pendingPluck = 0.0f;
    balanceState = 0.0f;
    contactA.clearState();
    contactB.clearState();
}

} // namespace ostria
