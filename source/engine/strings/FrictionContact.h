#pragma once

#include "DspUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ostria
{

// The bow hair on the string at one point: hyperbolic stick-slip friction with rosin heating (a fast and
// a slow temperature lane that soften the static limit) and a random "grit" on the static limit that is
// redrawn at every capture.
struct FrictionContact
{
    float muStatic = 0.8f;
    float muDynamic = 0.3f;
    float slipRef = 0.1f; // slip speed at which the curve is halfway from static to dynamic
    float gritAmount = 0.0f;
    float heatGain = 0.02f;
    float heatHalf = 1.0f;
    float heatDepth = 0.25f; // largest fractional loss of (static - dynamic) from heat
    float fastPole = 0.0f, slowPole = 0.0f;
    float slowShare = 0.3f;
    bool stuck = false;
    float slip = 0.0f;
    float heatFast = 0.0f, heatSlow = 0.0f;
    float grit = 0.0f;
    float staticLimit = 0.0f;
    uint32_t seed = 1;

    // Tuning values (the initial values above) with the temperature lanes decaying with 1 ms and 150 ms at
    // the engine rate; the state cleared.
    void setDefaults(double rate, uint32_t seedValue) noexcept
    {
        *this = FrictionContact();
        fastPole = timePole(0.001, rate);
        slowPole = timePole(0.15, rate);
        seed = seedValue;
    }

    // The grit drawn at a capture: (x >> 8) * 2^-23 - 1, in -1..1.
    static float gritFrom(uint32_t x) noexcept { return float(x >> 8) * (1.0f / 8388608.0f) - 1.0f; }

    // Static coefficient after thermal softening.
    float softenedStatic() const noexcept
    {
        const float temp = heatFast + heatSlow;
        if (temp == 0.0f) return muStatic;
        return muDynamic + (muStatic - muDynamic) * (1.0f - heatDepth * temp / (temp + heatHalf));
    }

    // Velocity the contact adds to the string (bow velocity vb, string velocity vs, normal force f).
    float friction(float vb, float vs, float f) noexcept
    {
        const float mus = softenedStatic();
        const float dMu = mus - muDynamic;
        staticLimit = std::max(muDynamic, (1.0f + gritAmount * grit) * mus);

        float result = 0.0f;
        float power = 0.0f;
        const float dv = vb - vs;
        const float adv = std::fabs(dv);
        if (f <= 1e-6f)
        {
            stuck = false;
            slip = adv;
            // Heating is proportional to the force: none without it.
            if (f > 0.0f) power = (muDynamic + dMu * slipRef / (slipRef + slip)) * f * heatGain * slip;
        }
        else if (stuck && adv <= staticLimit * f)
        {
            result = dv;
        }
        else
        {
            const float fmd = f * muDynamic;
            const float b = fmd + slipRef - adv;
            const float c = slipRef * (fmd - adv) + f * dMu * slipRef;
            const float disc = b * b - 4.0f * c;
            const float s = disc >= 0.0f ? 0.5f * (std::sqrt(disc) - b) : -1.0f;
            if (!(s > 0.0f))
            {
                stuck = true;
                slip = 0.0f;
                grit = gritFrom(xorshiftStep(seed));
                result = dv;
            }
            else
            {
                stuck = false;
                slip = s;
                result = dv > 0.0f ? dv - s : dv + s;
                power = (muDynamic + dMu * slipRef / (slipRef + s)) * f * heatGain * s;
            }
        }
        heatFast = flushTiny(heatFast * fastPole + power * (1.0f - slowShare) * (1.0f - fastPole) * 1000.0f);
        heatSlow = flushTiny(heatSlow * slowPole + power * slowShare * (1.0f - slowPole) * 1000.0f);
        return result;
    }
};

} // namespace ostria
