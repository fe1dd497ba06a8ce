#include "Pitch.h"

#include <algorithm>
#include <cmath>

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
    if (best == lo || best == hi) return guess;
    const double a = diff(best - 1), b = bestValue, c = diff(best + 1);
    const double den = a - 2.0 * b + c;
    return den > 0.0 ? best + 0.5 * (a - c) / den : double(best);
}
} // namespace

double estimatePitchHz(const float* x, int n, double rate, double minHz, double maxHz)
{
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
        cm[tau] = running > 0.0 ? d[tau] * double(tau) / running : 1.0;
    }
    int best = -1;
    const double threshold = 0.15;
    for (int tau = minLag; tau <= maxLag; ++tau)
        if (cm[size_t(tau)] < threshold)
        {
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
        if (lowest > 0.4) return 0.0;
    }
    double lag = best;
    if (best > 1 && best + 1 < int(cm.size()))
    {
        const double a = cm[size_t(best - 1)], b = cm[size_t(best)], c = cm[size_t(best + 1)];
        const double den = a - 2.0 * b + c;
        if (den > 0.0) lag += 0.5 * (a - c) / den;
    }
    // Refine over several periods: first a few, then as many as half the frame holds.
    for (int stage = 0; stage < 2; ++stage)
    {
        const int most = std::max(1, int((n / 2) / lag));
        const int m = stage == 0 ? std::min(4, most) : most;
        if (m <= 1 && stage > 0) break;
        lag = refineLag(x, n, m * lag, std::max(2.0, 0.4 * lag)) / m;
    }
    return rate / lag;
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
    return found[found.size() / 2];
}

double centsBetween(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}
} // namespace ostria::test
