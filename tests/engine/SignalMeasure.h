#pragma once

// Measurements on rendered audio shared by the body, voicing, radiation, wood and reverb tests.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace ostria::test
{
constexpr double kTestPi = 3.14159265358979323846;

inline double toDb(double x)
{
    return 20.0 * std::log10(x);
}

// Steady-state gain of a stereo stage at f Hz: drives both channels with a unit sine for `seconds` and
// compares the output RMS of the last quarter with the input's. `process(l, r)` works in place.
template <typename Stage> double sineGain(Stage&& process, double f, double fs, double seconds = 0.5)
{
    const int n = int(seconds * fs);
    const int from = n - n / 4;
    double in2 = 0.0, out2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = float(std::sin(2.0 * kTestPi * f * i / fs));
        float l = x, r = x;
        process(l, r);
        if (i >= from)
        {
            in2 += double(x) * x;
            out2 += 0.5 * (double(l) * l + double(r) * r);
        }
    }
    return std::sqrt(out2 / in2);
}

// Response of an impulse response at f Hz (discrete-time Fourier transform at one frequency).
inline std::complex<double> responseAt(const std::vector<float>& ir, double f, double fs)
{
    const std::complex<double> step = std::polar(1.0, -2.0 * kTestPi * f / fs);
    std::complex<double> z = 1.0, sum = 0.0;
    for (size_t n = 0; n < ir.size(); ++n)
    {
        sum += double(ir[n]) * z;
        z *= step;
        if ((n & 1023) == 1023) z /= std::abs(z); // keep the rotation on the unit circle
    }
    return sum;
}

// Decay time to -60 dB from the Schroeder backward integral of an energy envelope, fitted between
// -5 dB and -25 dB.
inline double schroederT60(const std::vector<double>& energy, double fs)
{
    std::vector<double> tail(energy.size() + 1, 0.0);
    for (size_t n = energy.size(); n-- > 0;)
        tail[n] = tail[n + 1] + energy[n];
    const double total = tail[0];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t n = 0; n < energy.size(); ++n)
    {
        const double db = 10.0 * std::log10(tail[n] / total);
        if (db > -5.0) continue;
        if (db < -25.0) break;
        const double t = double(n) / fs;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}
} // namespace ostria::test
