#pragma once

#include "DspUtil.h"

#include <cmath>
#include <cstring>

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

// Eight running partial sums, one per lane of a group, kept in two 4-wide vectors. Summing lane by lane
// and adding the lanes at the end fixes the order of the additions (results stay reproducible without
// -ffast-math) and keeps the work in packed instructions.
struct Lanes
{
    typedef float V4 __attribute__((vector_size(16)));
    V4 lo = {0, 0, 0, 0}, hi = {0, 0, 0, 0};

    static V4 load(const float* p)
    {
        V4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    void add(const float* y)
    {
        lo += load(y);
        hi += load(y + 4);
    }
    void addProduct(const float* y, const float* w)
    {
        lo += load(y) * load(w);
        hi += load(y + 4) * load(w + 4);
    }
    float sum() const
    {
        const V4 s = lo + hi;
        return (s[0] + s[2]) + (s[1] + s[3]);
    }
};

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

    // Steps four resonators from k with drive dx and returns their new outputs (also left in y1).
    Lanes::V4 stepFour(int k, Lanes::V4 dx)
    {
        typedef int I4 __attribute__((vector_size(16)));
        const Lanes::V4 s1 = Lanes::load(y1 + k), s2 = Lanes::load(y2 + k);
        const Lanes::V4 y = Lanes::load(b + k) * dx + Lanes::load(a1 + k) * s1 + Lanes::load(a2 + k) * s2;
        // A resonator is flushed only when both of its states are tiny. Zeroing single samples near
        // each zero crossing would kick a low mode (a1 near 2) and keep it ringing for ever around
        // 1e-13 instead of letting it die.
        const I4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
        const Lanes::V4 tiny = {kTiny, kTiny, kTiny, kTiny};
        const I4 live = ~(((Lanes::V4)((I4)y & magnitude) < tiny) & ((Lanes::V4)((I4)s1 & magnitude) < tiny));
        const Lanes::V4 out = (Lanes::V4)((I4)y & live);
        const Lanes::V4 older = (Lanes::V4)((I4)s1 & live);
        std::memcpy(y2 + k, &older, sizeof older);
        std::memcpy(y1 + k, &out, sizeof out);
        return out;
    }

    // Steps the first `groups` groups and returns the plain sum of their outputs.
    float stepSum(float dx, int groups)
    {
        const Lanes::V4 d = {dx, dx, dx, dx};
        Lanes acc;
        for (int g = 0; g < groups; ++g)
        {
            acc.lo += stepFour(8 * g, d);
            acc.hi += stepFour(8 * g + 4, d);
        }
        return acc.sum();
    }

    // Steps every resonator and returns three weighted sums of the new outputs: the first as the
    // result, the other two in out1 and out2.
    float stepWeighted(float dx, const float* g0, const float* g1, const float* g2, float& out1, float& out2)
    {
        const Lanes::V4 d = {dx, dx, dx, dx};
        Lanes acc0, acc1, acc2;
        for (int g = 0; g < N / 8; ++g)
        {
            const int k = 8 * g;
            const Lanes::V4 lo = stepFour(k, d), hi = stepFour(k + 4, d);
            acc0.lo += lo * Lanes::load(g0 + k);
            acc0.hi += hi * Lanes::load(g0 + k + 4);
            acc1.lo += lo * Lanes::load(g1 + k);
            acc1.hi += hi * Lanes::load(g1 + k + 4);
            acc2.lo += lo * Lanes::load(g2 + k);
            acc2.hi += hi * Lanes::load(g2 + k + 4);
        }
        out1 = acc1.sum();
        out2 = acc2.sum();
        return acc0.sum();
    }
};

} // namespace ostria
