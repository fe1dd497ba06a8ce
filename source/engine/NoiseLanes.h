#pragma once

#include "DspUtil.h"

#include <cmath>

namespace ostria
{

// Slow random wobble: white noise through two cascaded one-pole low-passes at fc, scaled to unit RMS.
struct NoiseLane
{
    float c = 0.0f, gain = 0.0f, s1 = 0.0f, s2 = 0.0f;

    void prepare(double fc, double rate)
    {
        const double cd = 1.0 - std::exp(-kTwoPi * fc / rate);
        const double a = 1.0 - cd;
        // Variance of the cascade for uniform white noise in [-1, 1) (variance 1/3).
        const double var = ((1.0 + a * a) * cd * cd * cd * cd / std::pow(1.0 - a * a, 3.0)) / 3.0;
        c = float(cd);
        gain = float(1.0 / std::sqrt(var));
        clear();
    }
    void clear() { s1 = s2 = 0.0f; }

    float step(float white)
    {
        s1 = flushTiny(s1 + (white - s1) * c);
        s2 = flushTiny(s2 + (s1 - s2) * c);
        return s2 * gain;
    }
};

} // namespace ostria
