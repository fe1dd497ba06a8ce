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
        bridgeSmooth = flushTiny(bridgeSmooth + (sum - bridgeSmooth) * smoothCoef);
        biteRamp += (1.0f - biteRamp) * rampCoef;
        stepRosin();
        const float out = sum + (sum - bridgeSmooth) * biteRamp * 2.981072f * biteBoost1 +
                          (1.0f + 2.0f * biteBoost2) * bowSpeed * gritMix * 2.2f * slipping * rosinLow;
        biteBoost1 = flushTiny(biteBoost1 * decay1);
        biteBoost2 = flushTiny(biteBoost2 * decay2);
        return out;
    }

    // With no signal, no attack left and the ramp at its end, mix() of silence changes only the rosin
    // noise: stepRosin() is then all of it.
    bool stillWithoutSignal() const noexcept
    {
        return bridgeSmooth == 0.0f && biteBoost1 == 0.0f && biteBoost2 == 0.0f &&
               biteRamp + (1.0f - biteRamp) * rampCoef == biteRamp;
    }

    void stepRosin() noexcept
    {
        Rosin local(*this);
        local.step(*this);
        local.store(*this);
    }

    // The rosin noise's state as values of its own, which a loop keeps in registers.
    struct Rosin
    {
        float ic1, ic2, low;
        Xorshift32 rng;

        explicit Rosin(const BridgeMix& m) noexcept
            : ic1(m.rosinIc1), ic2(m.rosinIc2), low(m.rosinLow), rng(m.rosinRng)
        {
        }
        void step(const BridgeMix& m) noexcept
        {
            constexpr float kSqrt2 = 1.41421356f;
            const float w = rng.white();
            const float t3 = w - ic2;
            const float t1 = m.rosinA1 * ic1 + m.rosinA2 * t3;
            const float t2 = ic2 + m.rosinA2 * ic1 + m.rosinA3 * t3;
            ic1 = flushTiny(2.0f * t1 - ic1);
            ic2 = flushTiny(2.0f * t2 - ic2);
            const float rosinHigh = w - kSqrt2 * t1 - t2;
            low = flushTiny(low + (rosinHigh - low) * m.rosinLowCoef);
        }
        void store(BridgeMix& m) const noexcept
        {
            m.rosinIc1 = ic1;
            m.rosinIc2 = ic2;
            m.rosinLow = low;
            m.rosinRng = rng;
        }
    };
};

} // namespace ostria
