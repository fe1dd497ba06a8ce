/*
 * Measures pitch and level of rendered audio. Both estimators build a difference function over
 * lags, normalise it by its cumulative mean, take the first dip below 0.15 and interpolate it
 * parabolically. refineOverPeriods then re-measures at a multiple of that period for finer
 * resolution. estimatePitchHz sums the differences directly, while fullRangePitchHz derives them
 * from an FFT correlation so that wide lag ranges stay affordable. medianPitchHz and heldPitch
 * slide frames across a signal and report the median of the frames that found a period.
 */
#include "Pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ostria::test
{
namespace
{
// Refines a lag estimate near `guess` by the minimum of the plain difference function, parabolically
// interpolated. Used at a multiple of the period so that the interpolation error is divided by it.
double refineLag(const float* x, int n, double guess, double halfWidth)
{
    const int lo = std::max(1, int(std::floor(guess - halfWidth)));
    const int hi = int(std::ceil(guess + halfWidth));
    // The same w samples are compared at every lag. diff reads up to x[w - 1 + hi] = x[n - 3], and
    // too short a window returns the guess unchanged.
    const int w = n - hi - 2;
    if (w < 16) return guess;
    auto diff = [&](int tau)
    {
        double s = 0.0;
        for (int i = 0; i < w; ++i)
        {
            const double e = double(x[i]) - double(x[i + tau]);
            s += e * e;
        }
        return s;
    };
    int best = lo;
    double bestValue = diff(lo);
    for (int tau = lo + 1; tau <= hi; ++tau)
    {
        const double v = diff(tau);
        if (v < bestValue)
        {
            bestValue = v;
            best = tau;
        }
    }
    // A minimum at either edge of the search may really lie beyond it, so no interpolation is
    // tried and the guess stands.
    if (best == lo || best == hi) return guess;
    const double a = diff(best - 1), b = bestValue, c = diff(best + 1);
    const double den = a - 2.0 * b + c;
    // This is the parabola vertex. For example, a = 4, b = 1 and c = 2 give den = 4 and an offset
    // of 0.5 * 2 / 4 = 0.25, so the result is best + 0.25.
    return den > 0.0 ? best + 0.5 * (a - c) / den : double(best);
}
// Refines a period estimate over several periods: first a few, then as many as half the frame holds.
double refineOverPeriods(const float* x, int n, double lag)
{
    for (int stage = 0; stage < 2; ++stage)
    {
        // For n = 2048 and lag 100, most = 1024 / 100 = 10. Stage 0 refines near 400 with a
        // half-width of 40 and divides by 4; stage 1 then works near 10 periods, using the lag
        // refined in stage 0.
        const int most = std::max(1, int((n / 2) / lag));
        const int m = stage == 0 ? std::min(4, most) : most;
        // When only one period fits, the second stage would only repeat the first.
        if (m <= 1 && stage > 0) break;
        lag = refineLag(x, n, m * lag, std::max(2.0, 0.4 * lag)) / m;
    }
    return lag;
}
} // namespace

double estimatePitchHz(const float* x, int n, double rate, double minHz, double maxHz)
{
    // The longest lag is capped at half the frame so that the compared window keeps at least n/2
    // samples. At 48 kHz with minHz 80, the cap is 601 before it is limited by n/2.
    const int maxLag = std::min(int(std::ceil(rate / minHz)) + 1, n / 2);
    const int minLag = std::max(2, int(std::floor(rate / maxHz)));
    if (maxLag <= minLag + 2) return 0.0;
    const int w = n - maxLag; // window compared at every lag
    std::vector<double> d(size_t(maxLag) + 2, 0.0);
    for (int tau = 1; tau <= maxLag + 1 && tau < n - w; ++tau)
    {
        double s = 0.0;
        for (int i = 0; i < w; ++i)
        {
            const double e = double(x[i]) - double(x[i + tau]);
            s += e * e;
        }
        d[size_t(tau)] = s;
    }
    // Cumulative-mean normalised difference.
    std::vector<double> cm(d.size(), 1.0);
    double running = 0.0;
    for (size_t tau = 1; tau < d.size(); ++tau)
    {
        running += d[tau];
        // Each lag's difference is divided by the mean of all differences up to it. A flat
        // difference gives 1, and a true period dips towards 0.
        cm[tau] = running > 0.0 ? d[tau] * double(tau) / running : 1.0;
    }
    int best = -1;
    const double threshold = 0.15;
    for (int tau = minLag; tau <= maxLag; ++tau)
        if (cm[size_t(tau)] < threshold)
        {
            // After the threshold is crossed, the loop walks on to the bottom of that dip rather
            // than stopping at its first sample.
            while (tau + 1 <= maxLag && cm[size_t(tau + 1)] < cm[size_t(tau)])
                ++tau;
            best = tau;
            break;
        }
    if (best < 0)
    {
        // No dip below the threshold: take the global minimum if it is still clearly periodic.
        double lowest = 1e30;
        for (int tau = minLag; tau <= maxLag; ++tau)
            if (cm[size_t(tau)] < lowest)
            {
                lowest = cm[size_t(tau)];
                best = tau;
            }
        // Above 0.4, even the best lag is too weak to count as a period.
        if (lowest > 0.4) return 0.0;
    }
    double lag = best;
    if (best > 1 && best + 1 < int(cm.size()))
    {
        const double a = cm[size_t(best - 1)], b = cm[size_t(best)], c = cm[size_t(best + 1)];
        const double den = a - 2.0 * b + c;
        if (den > 0.0) lag += 0.5 * (a - c) / den;
    }
    // Converts the period in samples to Hz: 48000 / 109.09 ≈ 440 Hz.
    return rate / refineOverPeriods(x, n, lag);
}

double medianPitchHz(const std::vector<float>& x, double rate, double startSec, double endSec, double minHz,
                     double maxHz, double frameSec, double hopSec)
{
    const int frame = int(frameSec * rate);
    const int hop = std::max(1, int(hopSec * rate));
    const int begin = std::max(0, int(startSec * rate));
    const int end = std::min(int(x.size()), int(endSec * rate));
    std::vector<double> found;
    for (int i = begin; i + frame <= end; i += hop)
    {
        const double f = estimatePitchHz(x.data() + i, frame, rate, minHz, maxHz);
        if (f > 0.0) found.push_back(f);
    }
    if (found.empty()) return 0.0;
    std::sort(found.begin(), found.end());
    // For an even count this takes the upper middle value, for example index 2 of 4.
    return found[found.size() / 2];
}

double centsBetween(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}
} // namespace ostria::test

namespace ostria::test
{
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // These lines apply the bit-reversal permutation for the iterative butterflies that
        // follow. They are valid only when n is a power of two.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // Each pass merges blocks of length len using the twiddle factor exp(-2πi/len).
        const double ang = -2.0 * 3.141592653589793 / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

double fullRangePitchHz(const float* x, int n, double rate, double minHz, double maxHz)
{
    const int maxLag = int(std::ceil(rate / minHz)) + 1;
    const int minLag = std::max(2, int(std::floor(rate / maxHz)));
    const int w = n - maxLag - 2; // window compared at every lag
    if (w < maxLag || maxLag <= minLag + 2) return 0.0;

    // r(tau) = sum_{j<w} x[j] x[j+tau] for all tau at once: correlate the window with the whole frame.
    size_t size = 1;
    // The size must be at least n + w so that the circular correlation does not wrap. With n =
    // 4096 and w = 3493, the sum is 7589, which rounds up to 8192.
    while (size < size_t(n + w))
        size <<= 1;
    std::vector<std::complex<double>> a(size), b(size);
    for (int i = 0; i < n; ++i)
        a[size_t(i)] = double(x[i]);
    for (int i = 0; i < w; ++i)
        b[size_t(i)] = double(x[i]);
    fft(a);
    fft(b);
    for (size_t i = 0; i < size; ++i)
        a[i] *= std::conj(b[i]);
    for (auto& v : a)
        v = std::conj(v); // inverse by conjugation
    // A forward transform of the conjugate, scaled by 1/size, gives the inverse. The outer
    // conjugation is left out because only the real part is read.
    fft(a);
    const double scale = 1.0 / double(size);

    // Difference d(tau) = E(0) + E(tau) - 2 r(tau), energies over sliding windows of length w.
    std::vector<double> prefix(size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[size_t(i) + 1] = prefix[size_t(i)] + double(x[i]) * double(x[i]);
    const double e0 = prefix[size_t(w)];
    // A silent window has no energy to normalise by.
    if (e0 <= 1e-20) return 0.0;
    std::vector<double> cm(size_t(maxLag) + 2, 1.0);
    double running = 0.0;
    for (int tau = 1; tau <= maxLag + 1; ++tau)
    {
        const double et = prefix[size_t(tau + w)] - prefix[size_t(tau)];
        // The value is clamped at zero because FFT rounding can push the difference slightly
        // negative.
        const double d = std::max(e0 + et - 2.0 * std::real(a[size_t(tau)]) * scale, 0.0);
        running += d;
        cm[size_t(tau)] = running > 0.0 ? d * double(tau) / running : 1.0;
    }
    int best = -1;
    for (int tau = minLag; tau <= maxLag; ++tau)
        if (cm[size_t(tau)] < 0.15)
        {
            while (tau + 1 <= maxLag && cm[size_t(tau + 1)] < cm[size_t(tau)])
                ++tau;
            best = tau;
            break;
        }
    // Unlike estimatePitchHz, this has no fallback to the global minimum: no dip means no pitch.
    if (best < 0) return 0.0;
    double lag = best;
    {
        // best lies within [minLag, maxLag] with minLag ≥ 2, so both neighbours are inside cm.
        const double p = cm[size_t(best - 1)], q = cm[size_t(best)], r = cm[size_t(best + 1)];
        const double den = p - 2.0 * q + r;
        if (den > 0.0) lag += 0.5 * (p - r) / den;
    }
    return rate / refineOverPeriods(x, n, lag);
}

HeldPitch heldPitch(const std::vector<float>& x, double rate, double startSec, double endSec, double hopSec,
                    double minHz, double maxHz)
{
    HeldPitch out;
    // The frame is 4096 samples at 48 kHz, 8192 at 96 kHz and 1881 at 22050 Hz.
    const int frame = int(4096.0 * rate / 48000.0);
    const int hop = std::max(1, int(hopSec * rate));
    const int end = std::min(int(x.size()), int(endSec * rate));
    std::vector<double> found;
    for (int i = std::max(0, int(startSec * rate)); i + frame <= end; i += hop)
    {
        ++out.frames;
        const double f = fullRangePitchHz(x.data() + i, frame, rate, minHz, maxHz);
        if (f > 0.0) found.push_back(f);
    }
    out.voiced = int(found.size());
    // If fewer than half the frames are voiced, hz and spreadCents stay 0 while frames and voiced
    // still report the counts.
    if (found.empty() || 2 * out.voiced < out.frames) return out;
    std::sort(found.begin(), found.end());
    out.hz = found[found.size() / 2];
    for (double f : found)
        out.spreadCents = std::max(out.spreadCents, std::fabs(centsBetween(f, out.hz)));
    return out;
}

double rmsDb(const std::vector<float>& x, double rate, double startSec, double endSec)
{
    const int begin = std::max(0, int(startSec * rate));
    const int end = std::min(int(x.size()), int(endSec * rate));
    double s = 0.0;
    for (int i = begin; i < end; ++i)
        s += double(x[size_t(i)]) * double(x[size_t(i)]);
    const double ms = end > begin ? s / double(end - begin) : 0.0;
    // Anything at or below 1e-20 mean square, including an empty range, reports -200. A full-scale
    // sine has a mean square of 0.5 and gives about -3.01 dB.
    return ms > 1e-20 ? 10.0 * std::log10(ms) : -200.0;
}
} // namespace ostria::test
