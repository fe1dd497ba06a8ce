#include "Pitch.h"

#include <algorithm>
#include <cmath>

namespace ostria::test
{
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
