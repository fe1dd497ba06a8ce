#include "Decimator.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// Modified Bessel function of the first kind, order 0, as a power series.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 500; ++k)
    {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

std::array<float, Decimator::kTaps> designTaps()
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int half = Decimator::kTaps / 2;
    double h[Decimator::kTaps];
    double sum = 0.0;
    const double i0Beta = besselI0(8.0);
    for (int i = 0; i < Decimator::kTaps; ++i)
    {
        const int k = i - half;
        // sin(k*pi/2) vanishes at even k; computed, it leaves a rounding residue near 1e-17 that would
        // keep those taps from being exactly zero.
        const double ideal = k == 0 ? 0.5 : k % 2 == 0 ? 0.0 : std::sin(k * pi / 2.0) / (k * pi);
        const double r = double(k) / double(half);
        const double w = besselI0(8.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        h[i] = ideal * w;
        sum += h[i];
    }
    std::array<float, Decimator::kTaps> out{};
    for (int i = 0; i < Decimator::kTaps; ++i)
        out[size_t(i)] = float(h[i] / sum);
    return out;
}
} // namespace

const std::array<float, Decimator::kTaps>& Decimator::taps()
{
    static const std::array<float, kTaps> t = designTaps();
    return t;
}

const std::array<float, Decimator::kPhaseTaps>& Decimator::phaseTaps()
{
    static const std::array<float, kPhaseTaps> p = []
    {
        std::array<float, kPhaseTaps> out{};
        for (int i = 0; i < kPhaseTaps; ++i)
            out[size_t(i)] = taps()[size_t(2 * i)];
        return out;
    }();
    return p;
}

} // namespace ostria
