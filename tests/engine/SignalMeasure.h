#pragma once

// Measurements on rendered audio shared by the body, voicing, radiation, wood and reverb tests.

#include "Pitch.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace ostria::test
{
constexpr double kTestPi = 3.14159265358979323846;

inline double toDb(double x)
{
    return 20.0 * std::log10(x);
}

// Amplitude of the component at hz in [from, from + width) seconds of x (Hann-windowed single-bin DFT).
inline double toneAmplitude(const std::vector<float>& x, double fs, double from, double width, double hz)
{
    const int n = int(width * fs), start = int(from * fs);
    std::complex<double> sum = 0.0;
    double weights = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kTestPi * (i + 0.5) / n);
        sum += w * double(x[size_t(start + i)]) * std::polar(1.0, -2.0 * kTestPi * hz * i / fs);
        weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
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

// Power spectrum of one Hann-windowed frame of 2^k samples starting at `start` (bins 0..n/2).
inline std::vector<double> powerSpectrum(const std::vector<float>& x, size_t start, size_t n)
{
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kTestPi * double(i) / double(n));
        a[i] = start + i < x.size() ? w * x[start + i] : 0.0;
    }
    fft(a);
    std::vector<double> p(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        p[k] = std::norm(a[k]);
    return p;
}

// Spectral centroid in Hz of [startSec, endSec), from power spectra of 4096-sample frames averaged over
// the span, counting only bins between loHz and hiHz.
inline double spectralCentroidHz(const std::vector<float>& x, double fs, double startSec, double endSec,
                                 double loHz = 50.0, double hiHz = 16000.0)
{
    const size_t n = 4096;
    std::vector<double> sum(n / 2 + 1, 0.0);
    for (size_t s = size_t(startSec * fs); s + n <= size_t(endSec * fs) && s + n <= x.size(); s += n / 2)
    {
        const auto p = powerSpectrum(x, s, n);
        for (size_t k = 0; k < p.size(); ++k)
            sum[k] += p[k];
    }
    double num = 0.0, den = 0.0;
    for (size_t k = 0; k < sum.size(); ++k)
    {
        const double hz = double(k) * fs / double(n);
        if (hz < loHz || hz > hiHz) continue;
        num += hz * sum[k];
        den += sum[k];
    }
    return den > 0.0 ? num / den : 0.0;
}
} // namespace ostria::test
