#pragma once

#include "DspUtil.h"

#include <cmath>

namespace ostria
{

// Two-pole resonators y = b*(x - x2) + a1*y1 + a2*y2, zeros at DC and Nyquist, stored as structure of
// arrays in groups of 8 so that the per-sample loops vectorise. Every resonator of a bank hears the same
// input, so the input history (x1, x2) is shared.
struct ResonatorCoefs
{
    double b, a1, a2;
};

// The coefficients of a resonator at f Hz with quality Q at the given rate, peak gain about 1 before
// `gain`. Frequencies above 0.45 of the rate are held there.
inline ResonatorCoefs designResonator(double f, double q, double rate, double gain = 1.0)
{
    const double w = kTwoPi * std::fmin(f, 0.45 * rate) / rate;
    const double r = std::exp(-w / (2.0 * q));
    return {gain * (1.0 - r * r) * 0.5, 2.0 * r * std::cos(w), -r * r};
}

template <int N> struct ResonatorBank
{
    static_assert(N % 8 == 0, "resonators come in groups of 8");
    static constexpr int kCapacity = N;

    alignas(32) float b[N] = {};
    alignas(32) float a1[N] = {};
    alignas(32) float a2[N] = {};
    alignas(32) float y1[N] = {};
    alignas(32) float y2[N] = {};
    float x1 = 0.0f, x2 = 0.0f;

    void set(int k, const ResonatorCoefs& c)
    {
        b[k] = float(c.b);
        a1[k] = float(c.a1);
        a2[k] = float(c.a2);
    }
    // A silent resonator: no input, no feedback, its state stays 0.
    void silence(int k) { b[k] = a1[k] = a2[k] = 0.0f; }
    void clear()
    {
        for (int k = 0; k < N; ++k)
            y1[k] = y2[k] = 0.0f;
        x1 = x2 = 0.0f;
    }

    // Advances the input history and returns x - x[n-2], the drive every resonator shares.
    float drive(float x)
    {
        const float dx = x - x2;
        x2 = x1;
        x1 = x;
        return dx;
    }

    // Steps group g (resonators 8g..8g+7) with drive dx; the new outputs are left in y1.
    void stepGroup(int g, float dx)
    {
        float* __restrict s1 = y1 + 8 * g;
        float* __restrict s2 = y2 + 8 * g;
        const float* __restrict bb = b + 8 * g;
        const float* __restrict c1 = a1 + 8 * g;
        const float* __restrict c2 = a2 + 8 * g;
        for (int l = 0; l < 8; ++l)
        {
            const float y = bb[l] * dx + c1[l] * s1[l] + c2[l] * s2[l];
            // A resonator is flushed only when both of its states are tiny. Zeroing single samples
            // near each zero crossing would kick a low mode (a1 near 2) and keep it ringing for ever
            // around 1e-13 instead of letting it die.
            const bool dead = std::fabs(y) < kTiny && std::fabs(s1[l]) < kTiny;
            s2[l] = dead ? 0.0f : s1[l];
            s1[l] = dead ? 0.0f : y;
        }
    }

    // Steps the first `groups` groups and returns the plain sum of their outputs. Partial sums are kept
    // per lane and added at the end, which keeps the summation order fixed and lets the loop vectorise.
    float stepSum(float dx, int groups)
    {
        alignas(32) float acc[8] = {};
        for (int g = 0; g < groups; ++g)
        {
            stepGroup(g, dx);
            const float* __restrict y = y1 + 8 * g;
            for (int l = 0; l < 8; ++l)
                acc[l] += y[l];
        }
        return laneSum(acc);
    }

    static float laneSum(const float (&acc)[8])
    {
        return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
    }
};

} // namespace ostria
