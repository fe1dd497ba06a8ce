#pragma once

#include "BankKernels.h"
#include "DspUtil.h"

#include <cmath>
#include <complex>

namespace ostria
{

// Two-pole resonators y = b*(x - x2) + a1*y1 + a2*y2, zeros at DC and Nyquist, stored as structure of
// arrays in groups of 8 for the vector kernels of BankKernels.h. Every resonator of a bank hears the same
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

// Design side (checks and searches, not the audio thread): z^-1 at hz for the rate, and the response
// there of a resonator with coefficients b, a1, a2.
inline std::complex<double> unitDelayAt(double hz, double rate)
{
    return std::polar(1.0, -kTwoPi * hz / rate);
}
inline std::complex<double> resonatorResponse(double b, double a1, double a2, std::complex<double> z1)
{
    const std::complex<double> z2 = z1 * z1;
    return b * (1.0 - z2) / (1.0 - a1 * z1 - a2 * z2);
}

template <int N> struct ResonatorBank
{
    static_assert(N % 8 == 0, "resonators come in groups of 8");
    static constexpr int kCapacity = N;

    alignas(64) float b[N] = {};
    alignas(64) float a1[N] = {};
    alignas(64) float a2[N] = {};
    alignas(64) float y1[N] = {};
    alignas(64) float y2[N] = {};
    float x1 = 0.0f, x2 = 0.0f;

    void set(int k, const ResonatorCoefs& c)
    {
        b[k] = float(c.b);
        a1[k] = float(c.a1);
        a2[k] = float(c.a2);
    }
    // Calls f(part, values, count) for the state it carries from sample to sample, under the stage's name.
    template <class F> void visitState(F& f, const char* part) const
    {
        f(part, y1, N);
        f(part, y2, N);
        f(part, &x1, 1);
        f(part, &x2, 1);
    }
    // A silent resonator: no input, no feedback, its state stays 0.
    void silence(int k) { b[k] = a1[k] = a2[k] = 0.0f; }
    void clear()
    {
        for (int k = 0; k < N; ++k)
            y1[k] = y2[k] = 0.0f;
        x1 = x2 = 0.0f;
        quiet = true;
        sinceFlush = 0;
        (void)bankKernels(); // the kernels are chosen here, at preparation, not on the first audio sample
    }

    // Advances the input history and returns x - x[n-2], the drive every resonator shares.
    float drive(float x)
    {
        const float dx = x - x2;
        x2 = x1;
        x1 = x;
        return dx;
    }

    // Steps the first `groups` groups and returns the plain sum of their outputs. A bank whose every
    // state has been flushed to zero and whose drive is zero would compute only zeros: it is skipped.
    float stepSum(float dx, int groups)
    {
        if (quiet && dx == 0.0f) return 0.0f;
        const bool flush = flushDue();
        const BankResult r = bankKernels().stepSum(arrays(), groups, dx, flush);
        quiet = !r.live;
        return r.sum[0];
    }

    // Steps every resonator and returns three weighted sums of the new outputs: the first as the
    // result, the other two in out1 and out2. Skipped, like stepSum, while the bank is silent.
    float stepWeighted(float dx, const float* g0, const float* g1, const float* g2, float& out1, float& out2)
    {
        if (quiet && dx == 0.0f)
        {
            out1 = out2 = 0.0f;
            return 0.0f;
        }
        const bool flush = flushDue();
        const BankResult r = bankKernels().stepWeighted(arrays(), N / 8, dx, g0, g1, g2, flush);
        quiet = !r.live;
        out1 = r.sum[1];
        out2 = r.sum[2];
        return r.sum[0];
    }

    // True while every resonator state is exactly zero.
    bool isQuiet() const { return quiet; }

  private:
    BankArrays arrays() { return {b, a1, a2, y1, y2}; }
    // Every kFlushPeriod-th computed sample flushes tiny states (and learns whether the bank fell quiet).
    bool flushDue()
    {
        if (++sinceFlush < kFlushPeriod) return false;
        sinceFlush = 0;
        return true;
    }

    bool quiet = true;
    int sinceFlush = 0;
};

} // namespace ostria
