#pragma once

#include "DspUtil.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// The signal the strings give the body: their sum, sharpened at a stroke's attack (the "bite", the fast
// part of the sum) and with rosin noise where the bow slips.
struct BridgeMix
{
    float bridgeSmooth = 0.0f, biteRamp = 0.0f, biteBoost1 = 0.0f, biteBoost2 = 0.0f;
    float rosinIc1 = 0.0f, rosinIc2 = 0.0f, rosinLow = 0.0f;
    Xorshift32 rosinRng;

    float smoothCoef = 0.0f, rampCoef = 0.0f, decay1 = 0.0f, decay2 = 0.0f;
    float rosinA1 = 0.0f, rosinA2 = 0.0f, rosinA3 = 0.0f, rosinLowCoef = 0.0f;

    void prepare(double rate) noexcept
    {
        smoothCoef = float(1.0 - std::exp(-kTwoPi * 1500.0 / rate));
        rampCoef = timeCoef(0.012, rate);
        decay1 = timePole(0.01, rate);
        decay2 = timePole(0.02, rate);
        // Rosin noise: a trapezoidal state-variable high-pass at 1.5 kHz, then a 10 kHz low-pass.
        const double g = std::tan(kPi * std::min(0.45 * rate, 1500.0) / rate);
        const double a1 = 1.0 / (1.0 + g * (g + std::sqrt(2.0)));
        rosinA1 = float(a1);
        rosinA2 = float(g * a1);
        rosinA3 = float(g * g * a1);
        rosinLowCoef = float(1.0 - std::exp(-kTwoPi * 10000.0 / rate));
        reset();
    }

    void reset() noexcept
    {
        bridgeSmooth = biteRamp = biteBoost1 = biteBoost2 = 0.0f;
        rosinIc1 = rosinIc2 = rosinLow = 0.0f;
        rosinRng.state = 0x1B873593u;
    }

    // A new stroke's attack.
    void startAttack(float boost) noexcept
    {
        biteBoost1 = biteBoost2 = boost;
        biteRamp = 0.0f;
    }

    // `sum` is the strings' bridge output. The rosin noise grows with the bow's speed, the grit
    // (`gritMix`) and `slipping`, the engagement of the strings whose contact slips.
    float mix(float sum, float bowSpeed, float gritMix, float slipping) noexcept
    {
        constexpr float kSqrt2 = 1.41421356f;
        bridgeSmooth = flushTiny(bridgeSmooth + (sum - bridgeSmooth) * smoothCoef);
        biteRamp += (1.0f - biteRamp) * rampCoef;
        const float w = rosinRng.white();
        const float t3 = w - rosinIc2;
        const float t1 = rosinA1 * rosinIc1 + rosinA2 * t3;
        const float t2 = rosinIc2 + rosinA2 * rosinIc1 + rosinA3 * t3;
        rosinIc1 = flushTiny(2.0f * t1 - rosinIc1);
        rosinIc2 = flushTiny(2.0f * t2 - rosinIc2);
        const float rosinHigh = w - kSqrt2 * t1 - t2;
        rosinLow = flushTiny(rosinLow + (rosinHigh - rosinLow) * rosinLowCoef);

        const float out = sum + (sum - bridgeSmooth) * biteRamp * 2.981072f * biteBoost1 +
                          (1.0f + 2.0f * biteBoost2) * bowSpeed * gritMix * 2.2f * slipping * rosinLow;
        biteBoost1 = flushTiny(biteBoost1 * decay1);
        biteBoost2 = flushTiny(biteBoost2 * decay2);
        return out;
    }
};

} // namespace ostria
