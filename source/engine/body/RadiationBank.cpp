#include "RadiationBank.h"

#include "VoicingTable.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
using Complex = RadiationBank::Complex;

// First-order high-pass ((1 + p)/2)(1 - z^-1)/(1 - p z^-1) at z^-1 = c - j s.
inline Complex highPassAt(double p, double c, double s)
{
    const double g = 0.5 * (1.0 + p);
    const double nr = g * (1.0 - c), ni = g * s;
    const double dr = 1.0 - p * c, di = p * s;
    const double inv = 1.0 / (dr * dr + di * di);
    return {(nr * dr + ni * di) * inv, (ni * dr - nr * di) * inv};
}

// Direct path D = 1 + m1*H1 + m2*H2 at the angle w (radians per sample).
inline Complex directAt(const double (&pole)[2], const double (&mix)[2], double w)
{
    const double c = std::cos(w), s = std::sin(w);
    const Complex h1 = highPassAt(pole[0], c, s), h2 = highPassAt(pole[1], c, s);
    return {1.0 + mix[0] * h1.re + mix[1] * h2.re, mix[0] * h1.im + mix[1] * h2.im};
}
} // namespace

void RadiationBank::build(uint32_t seed, double hostRate, const VoicingTable& table, ModeSigns signs)
{
    build(seed, hostRate, table,
          signs == ModeSigns::turned ? turnedSigns(table.loaded, seed ^ kSeedXor) : nullptr,
          signs == ModeSigns::turned);
}

void RadiationBank::buildTurning(uint32_t seed, double hostRate, const VoicingTable& table,
                                 const TurnedSigns& turned)
{
    build(seed, hostRate, table, &turned, true);
}

void RadiationBank::build(uint32_t seed, double hostRate, const VoicingTable& table,
                          const TurnedSigns* turned, bool limit)
{
    count = 0;
    groups = 0;
    rate = hostRate;
    design(hostRate, table, seed);
    // The refinement scales each mode with its signs as drawn; turning a sign afterwards keeps the mode's
    // power, so the mean power per whole tone stays close to what the refinement made it.
    signsTurned = 0;
    if (turned != nullptr && turned->radiationModes == count)
        for (int i = 0; i < turned->radiationCount; ++i)
        {
            dGain[turned->radiation[i]] = -dGain[turned->radiation[i]];
            ++signsTurned;
        }
    if (limit) limitNotches();
    for (int k = 0; k < kMaxModes; ++k)
        modes.silence(k);
    for (int k = 0; k < count; ++k)
    {
        modes.set(k, {dB[k] * dGain[k], dA1[k], dA2[k]});
        modeHz[k] = float(dF[k]);
        modeQ[k] = float(dQ[k]);
    }
    groups = (count + 7) / 8;
    clear();
}

void RadiationBank::design(double fs, const VoicingTable& table, uint32_t seed)
{
    const double fmin = table.radiationLowestHz;
    const double fmax = std::min(0.45 * fs, 12000.0);
    const double perOctave = table.radiationModesPerOctave;
    if (!(fmin > 0.0) || fmin >= fmax || !(perOctave > 0.0)) return;
    const int e = int(std::clamp(std::lround(std::log2(fmax / fmin) * perOctave), 1L, long(kMaxModes)));

    // Direct path: full level below the first corner, table gains above the first and second corners.
    const double pole[2] = {std::exp(-kTwoPi * table.directFirstCornerHz / fs),
                            std::exp(-kTwoPi * 1500.0 / fs)};
    const double mix[2] = {-(1.0 - table.directGainFirst),
                           double(table.directGainSecond) - double(table.directGainFirst)};
    for (int i = 0; i < 2; ++i)
    {
        hpPole[i] = float(pole[i]);
        hpGain[i] = float(0.5 * (1.0 + pole[i]));
        directMix[i] = float(mix[i]);
    }

    // Modes restore, on average, the power the direct path takes away: a resonator of peak 1 and
    // quality Q carries pi*f/(2Q) of power, spread over the f*ln2/perOctave between neighbours.
    Xorshift32 rng;
    rng.state = seed != 0 ? seed : 1u;
    const double span = fmax / fmin;
    for (int k = 0; k < e; ++k)
    {
        const double u1 = rng.uniform(), u2 = rng.uniform(), u3 = rng.uniform();
        const double f = fmin * std::pow(span, (k + 0.5 + 0.8 * (u1 - 0.5)) / e);
        const double q = (0.85 + 0.3 * u2) * std::clamp(double(table.radiationQPerHz) * f / 2.2, 4.0, 100.0);
        const Complex d = directAt(pole, mix, kTwoPi * f / fs);
        const double w = std::max(1.0 - (d.re * d.re + d.im * d.im), 0.0);
        const double g = std::sqrt(q * 2.0 * w * std::log(2.0) / (perOctave * kPi));
        const ResonatorCoefs c = designResonator(f, q, fs);
        dF[k] = f;
        dQ[k] = q;
        dGain[k] = u3 < 0.5 ? -g : g;
        dB[k] = c.b;
        dA1[k] = c.a1;
        dA2[k] = c.a2;
    }
    count = e;

    // Refinement grid, log-spaced from just below the first mode to above the last.
    const double lo = 0.8 * dF[0];
    const double hi = std::min(0.49 * fs, 1.25 * dF[e - 1]);
    const double ratio = hi / lo;
    for (int j = 0; j < kGrid; ++j)
    {
        const double f = lo * std::pow(ratio, (j + 0.5) / kGrid);
        const double w = kTwoPi * f / fs;
        gridHz[j] = f;
        gridCos1[j] = std::cos(w);
        gridSin1[j] = std::sin(w);
        gridCos2[j] = std::cos(2.0 * w);
        gridSin2[j] = std::sin(2.0 * w);
        const Complex d = directAt(pole, mix, w);
        directRe[j] = d.re;
        directIm[j] = d.im;
    }

    // Each mode in turn is scaled so that, within a whole tone of it, the mean power of the total
    // response comes to 1; the square root of the factor damps the step, and the total is updated at
    // once so that the next mode sees it. Six passes settle it.
    const double tone = std::pow(2.0, 1.0 / 6.0);
    evaluateTotal();
    for (int pass = 0; pass < kPasses; ++pass)
    {
        for (int k = 0; k < e; ++k)
        {
            const int j0 = int(std::lower_bound(gridHz, gridHz + kGrid, dF[k] / tone) - gridHz);
            const int j1 = int(std::lower_bound(gridHz, gridHz + kGrid, dF[k] * tone) - gridHz);
            double aa = 0.0, ab = 0.0, bb = 0.0;
            for (int j = j0; j < j1; ++j)
            {
                const Complex h = modeAt(k, j);
                const double ar = totalRe[j] - h.re, ai = totalIm[j] - h.im;
                aa += ar * ar + ai * ai;
                ab += ar * h.re + ai * h.im;
                bb += h.re * h.re + h.im * h.im;
            }
            const double n = double(j1 - j0);
            double w = 1.0;
            if (n > 0.0 && bb > 1e-300)
            {
                // bb*w^2 + 2*ab*w + (aa - n) = 0: the root nearest the present gain, or, where the
                // target cannot be reached, the factor that comes closest.
                const double disc = ab * ab - bb * (aa - n);
                if (disc >= 0.0)
                {
                    const double r1 = (-ab + std::sqrt(disc)) / bb, r2 = (-ab - std::sqrt(disc)) / bb;
                    w = std::fabs(r1 - 1.0) <= std::fabs(r2 - 1.0) ? r1 : r2;
                }
                else
                {
                    w = -ab / bb;
                }
            }
            const double step = std::sqrt(std::clamp(w, 0.5, 2.0));
            if (step != 1.0)
            {
                for (int j = 0; j < kGrid; ++j)
                {
                    const Complex h = modeAt(k, j);
                    totalRe[j] += (step - 1.0) * h.re;
                    totalIm[j] += (step - 1.0) * h.im;
                }
                dGain[k] *= step;
            }
        }
    }
}

void RadiationBank::limitNotches()
{
    // Above the second corner a mode whose sign opposes the direct path has about the direct path's own
    // size, and at its centre the two cancel to a notch 20 to 30 dB deep: a note whose fundamental falls
    // there all but vanishes. Such a mode is weakened until the notch it cuts into what surrounds it (the
    // direct path and every other mode) is no deeper than kNotchFloor. Modes that add to their
    // surroundings, and opposing modes too strong to cancel them, keep their gain.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < count; ++k)
        {
            const std::complex<double> z1 = unitDelayAt(dF[k], rate);
            std::complex<double> rest = 1.0, own = 0.0;
            for (int i = 0; i < 2; ++i)
                rest +=
                    double(directMix[i]) * double(hpGain[i]) * (1.0 - z1) / (1.0 - double(hpPole[i]) * z1);
            for (int j = 0; j < count; ++j)
            {
                const std::complex<double> m = resonatorResponse(dB[j] * dGain[j], dA1[j], dA2[j], z1);
                if (j == k)
                    own = m;
                else
                    rest += m;
            }
            const double oo = std::norm(own), ro = (rest * std::conj(own)).real(), rr = std::norm(rest);
            if (ro >= 0.0 || oo <= 0.0 || std::norm(rest + own) >= kNotchFloor * kNotchFloor * rr) continue;
            // |rest + s*own| = kNotchFloor*|rest| at the smaller of two scales s; the notch lies between
            // them.
            const double disc = ro * ro - oo * (1.0 - kNotchFloor * kNotchFloor) * rr;
            const double s = (-ro - std::sqrt(std::max(disc, 0.0))) / oo;
            if (s < 1.0) dGain[k] *= std::max(s, 0.0);
        }
}

RadiationBank::Complex RadiationBank::modeAt(int k, int j) const
{
    // b*g*(1 - z^-2)/(1 - a1 z^-1 - a2 z^-2) at grid point j.
    const double nr = 1.0 - gridCos2[j], ni = gridSin2[j];
    const double dr = 1.0 - dA1[k] * gridCos1[j] - dA2[k] * gridCos2[j];
    const double di = dA1[k] * gridSin1[j] + dA2[k] * gridSin2[j];
    const double s = dB[k] * dGain[k] / (dr * dr + di * di);
    return {s * (nr * dr + ni * di), s * (ni * dr - nr * di)};
}

void RadiationBank::evaluateTotal()
{
    // Sum over modes of b*g/den at every grid point, mode by mode so that the grid loop vectorises;
    // the common numerator 1 - z^-2 and the direct path are applied afterwards.
    for (int j = 0; j < kGrid; ++j)
        totalRe[j] = totalIm[j] = 0.0;
    for (int k = 0; k < count; ++k)
    {
        const double bg = dB[k] * dGain[k], c1 = dA1[k], c2 = dA2[k];
        for (int j = 0; j < kGrid; ++j)
        {
            const double dr = 1.0 - c1 * gridCos1[j] - c2 * gridCos2[j];
            const double di = c1 * gridSin1[j] + c2 * gridSin2[j];
            const double s = bg / (dr * dr + di * di);
            totalRe[j] += s * dr;
            totalIm[j] -= s * di;
        }
    }
    for (int j = 0; j < kGrid; ++j)
    {
        const double nr = 1.0 - gridCos2[j], ni = gridSin2[j];
        const double sr = totalRe[j], si = totalIm[j];
        totalRe[j] = directRe[j] + nr * sr - ni * si;
        totalIm[j] = directIm[j] + nr * si + ni * sr;
    }
}

std::complex<double> RadiationBank::modeResponseAt(int k, double hz) const
{
    return resonatorResponse(modes.b[k], modes.a1[k], modes.a2[k], unitDelayAt(hz, rate));
}

std::complex<double> RadiationBank::responseAt(double hz) const
{
    if (count == 0) return 1.0;
    const std::complex<double> z1 = unitDelayAt(hz, rate);
    std::complex<double> h = 1.0;
    for (int i = 0; i < 2; ++i)
    {
        const double p = hpPole[i];
        h += double(directMix[i]) * double(hpGain[i]) * (1.0 - z1) / (1.0 - p * z1);
    }
    for (int k = 0; k < count; ++k)
        h += modeResponseAt(k, hz);
    return h;
}

void RadiationBank::clear()
{
    modes.clear();
    hpState[0] = hpState[1] = 0.0f;
    midX1 = 0.0f;
}

void RadiationBank::process(float& left, float& right)
{
    if (count == 0) return;
    const float mid = 0.5f * (left + right);
    const float dx = modes.drive(mid);
    const float sum = modes.stepSum(dx, groups);
    const float step = mid - midX1;
    midX1 = mid;
    float direct = mid;
    for (int i = 0; i < 2; ++i)
    {
        hpState[i] = flushTiny(hpPole[i] * hpState[i] + hpGain[i] * step);
        direct += directMix[i] * hpState[i];
    }
    const float delta = direct + sum - mid;
    left += delta;
    right += delta;
}

} // namespace ostria
