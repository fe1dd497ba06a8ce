#include "StringWaveguide.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

void StringWaveguide::prepare(double engineRate, int k)
{
    rate = engineRate;
    // Room for the longest length at the lowest pitch (110 Hz) at this rate.
    const int a = int(std::floor(engineRate / 110.0));
    const int shortCount = (a + 8) / 3 + 8;
    const int gapCount = (a + 8) / 8 + 8;
    const int longCount = a + 16;
    line[kBowBridge].allocate(shortCount);
    // The two lines of a pair between the bow points, and between contact B and the finger, are read at
    // the same length: each pair shares one ring, sample by sample side by side.
    line[kAtoB].allocate(gapCount, 2);
    line[kBtoA].liveIn(line[kAtoB]);
    line[kBtoFinger].allocate(longCount, 2);
    line[kFingerToB].liveIn(line[kBtoFinger]);
    line[kNut].allocate(longCount);
    line[kTorsionBridge].allocate(shortCount);
    line[kTorsionFinger].allocate(longCount);

    balancePole = poleFor(700.0, engineRate);
    balanceGain = float(std::pow(10.0, strings::balanceDb[k] / 20.0));
    outScale = strings::bridgeOutScale[k];
}

void StringWaveguide::tune(double f, int k) noexcept
{
    openHz = f;
    openPeriod = rate / f;
    bowPos = 0.08f;
    bowWidth = 0.003f;
    torsionRatio = strings::torsionRatio[k];
}

} // namespace ostria
