#pragma once

// Measurements on rendered audio shared by the body, voicing, radiation, wood and reverb tests.

#include "Pitch.h"

#include <algorithm>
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

// Amplitudes of sinusoids at each of `hz` in [from, from + width) seconds of x, fitted together (with an
// offset) by Hann-weighted least squares. A single-bin reading of two tones closer than the window's main
// lobe (two bins) takes in part of the other; a joint fit of both does not. Frequencies closer than about
// half a bin to each other make the fit ill-posed: leave such pairs out.
inline std::vector<double> jointToneAmplitudes(const std::vector<float>& x, double fs, double from,
                                               double width, const std::vector<double>& hz,
                                               double* explained = nullptr)
{
    const int k = int(hz.size()), m = 2 * k + 1;
    const int n = int(width * fs), start = int(from * fs);
    std::vector<double> a(size_t(m) * size_t(m), 0.0), b(size_t(m), 0.0), basis(size_t(m), 0.0);
    std::vector<std::complex<double>> z(size_t(k), 1.0), step(size_t(k), 1.0);
    for (int j = 0; j < k; ++j)
        step[size_t(j)] = std::polar(1.0, 2.0 * kTestPi * hz[size_t(j)] / fs);
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kTestPi * (i + 0.5) / n);
        for (int j = 0; j < k; ++j)
        {
            basis[size_t(2 * j)] = z[size_t(j)].real();
            basis[size_t(2 * j + 1)] = z[size_t(j)].imag();
            z[size_t(j)] *= step[size_t(j)];
            if ((i & 255) == 255) z[size_t(j)] /= std::abs(z[size_t(j)]);
        }
        basis[size_t(2 * k)] = 1.0;
        const double v = w * double(x[size_t(start + i)]);
        for (int r = 0; r < m; ++r)
        {
            b[size_t(r)] += v * basis[size_t(r)];
            for (int c = 0; c <= r; ++c)
                a[size_t(r * m + c)] += w * basis[size_t(r)] * basis[size_t(c)];
        }
    }
    // Cholesky of the symmetric normal matrix (lower triangle), a hair of ridge against round-off.
    for (int r = 0; r < m; ++r)
        a[size_t(r * m + r)] *= 1.0 + 1e-12;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c <= r; ++c)
        {
            double s = a[size_t(r * m + c)];
            for (int q = 0; q < c; ++q)
                s -= a[size_t(r * m + q)] * a[size_t(c * m + q)];
            a[size_t(r * m + c)] = r == c ? std::sqrt(std::max(s, 1e-300)) : s / a[size_t(c * m + c)];
        }
    const std::vector<double> projection = b;
    for (int r = 0; r < m; ++r)
    {
        double s = b[size_t(r)];
        for (int q = 0; q < r; ++q)
            s -= a[size_t(r * m + q)] * b[size_t(q)];
        b[size_t(r)] = s / a[size_t(r * m + r)];
    }
    for (int r = m; r-- > 0;)
    {
        double s = b[size_t(r)];
        for (int q = r + 1; q < m; ++q)
            s -= a[size_t(q * m + r)] * b[size_t(q)];
        b[size_t(r)] = s / a[size_t(r * m + r)];
    }
    if (explained)
    {
        *explained = 0.0;
        for (int r = 0; r < m; ++r)
            *explained += b[size_t(r)] * projection[size_t(r)];
    }
    std::vector<double> amplitude(static_cast<size_t>(k), 0.0);
    for (int j = 0; j < k; ++j)
        amplitude[size_t(j)] = std::hypot(b[size_t(2 * j)], b[size_t(2 * j + 1)]);
    return amplitude;
}

// The old note's fundamental against the new note's, in dB, in [from, from + width) seconds of x: both
// notes with their first `harmonics` partials fitted together (jointToneAmplitudes), each note's pitch
// taken where it explains the most within +-`spanCents` of its nominal one (vibrato, intonation), the
// new note's first. Partials of the old note that fall within a bin of one of the new note's are left to
// the new note. NaN when the old fundamental lies within a bin of one of the new note's partials (an octave
// below it, say), where the two cannot be told apart.
inline double oldFundamentalDb(const std::vector<float>& x, double fs, double from, double width,
                               double newHz, double oldHz, int harmonics = 4, double spanCents = 20.0)
{
    const double bin = 1.0 / width;
    auto partials = [&](double f0, const std::vector<double>& avoid)
    {
        std::vector<double> f;
        for (int h = 1; h <= harmonics && h * f0 < 0.45 * fs; ++h)
        {
            bool clear = true;
            for (double a : avoid)
                clear = clear && (h == 1 || std::fabs(h * f0 - a) > bin);
            if (clear) f.push_back(h * f0);
        }
        return f;
    };
    auto best = [&](double nominal, auto&& fit)
    {
        double bestHz = nominal, most = -1.0;
        for (double c = -spanCents; c <= spanCents + 1e-9; c += 5.0)
        {
            const double hz = nominal * std::exp2(c / 1200.0);
            const double e = fit(hz);
            if (e > most)
            {
                most = e;
                bestHz = hz;
            }
        }
        return bestHz;
    };
    auto explainedBy = [&](const std::vector<double>& f)
    {
        double e = 0.0;
        jointToneAmplitudes(x, fs, from, width, f, &e);
        return e;
    };
    for (double p : partials(newHz, {}))
        if (std::fabs(p - oldHz) <= bin) return std::nan("");
    const double newFit = best(newHz, [&](double hz) { return explainedBy(partials(hz, {})); });
    const std::vector<double> own = partials(newFit, {});
    auto both = [&](double hz)
    {
        std::vector<double> f = own;
        for (double p : partials(hz, own))
            f.push_back(p);
        return f;
    };
    const double oldFit = best(oldHz, [&](double hz) { return explainedBy(both(hz)); });
    const std::vector<double> a = jointToneAmplitudes(x, fs, from, width, both(oldFit));
    return toDb(a[own.size()] / a[0]);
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
