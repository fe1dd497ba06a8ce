#include "WoodBank.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

const float WoodBank::kModeHz[kModes] = {
    986.7f,  4240.9f, 290.7f,  4215.4f, 507.5f,  735.2f,  2819.8f, 701.5f,  1118.7f, 197.3f,
    2203.5f, 1076.9f, 538.6f,  2474.7f, 493.2f,  812.8f,  281.1f,  687.5f,  354.0f,  430.5f,
    2180.6f, 457.2f,  903.1f,  4689.9f, 4401.6f, 2002.9f, 1088.0f, 451.9f,  307.0f,  4524.3f,
    1000.7f, 264.6f,  1430.2f, 2380.0f, 1381.2f, 3798.2f, 205.3f,  1043.3f, 828.7f,  221.5f,
    1517.6f, 3063.5f, 1292.1f, 427.3f,  2936.3f, 979.1f,  983.7f,  2200.0f, 294.3f,  2745.1f,
    1744.7f, 2463.8f, 340.3f,  2592.1f, 340.0f,  236.1f,  3090.0f, 3152.9f, 3316.9f, 864.1f,
    447.6f,  184.3f,  1539.9f, 1970.6f, 2894.6f, 459.4f,  368.1f,  1507.6f, 2615.3f, 4431.2f,
    296.9f,  894.2f,  3523.5f, 733.7f,  1277.4f, 195.3f,  1688.7f, 3820.8f, 2811.6f, 3417.4f,
    1616.7f, 407.2f,  2316.2f, 363.8f,  2853.5f, 221.7f,  2799.2f, 311.0f,  626.4f,  515.9f,
    1792.1f, 325.9f,  672.0f,  183.5f,  430.8f,  730.0f,  256.0f,  1476.9f, 637.5f,  2006.2f};

const char WoodBank::kSigns[kModes + 1] =
    "+++++--+++--++++++--+---+--+++++++-+-++--+-+-++---+-----+-++++++-+++-++-++-+++-++---+-+-+++-+++++++-";
const char WoodBank::kFirstSigns[kModes + 1] =
    "++--++-+-+--+++-++------+-++-++------++--+-++++---+---------+-++-+++-+++++-+++-++---+---++-++-+++++-";

namespace
{
// Q 40, but no mode rings longer than WoodBank::kLongestRingSec (amplitude time constant Q / (pi f)): below
// about 850 Hz a Q of 40 rings for 15 to 70 ms, and as the modes there carry most of the sound, a quick
// change of note kept the old pitch sounding over the new one for a tenth of a second. A mode whose Q is
// lowered is damped, not struck harder: its gain falls with its Q, so its impulse response starts as the Q-40
// mode's and only dies sooner. Higher modes are quieter, as in a plate whose response falls with frequency.
constexpr double kModeQ = 40.0;
ResonatorCoefs woodMode(int k, double rate, double longestRingSec = WoodBank::kLongestRingSec,
                        const char* signs = WoodBank::kSigns)
{
    const double f = WoodBank::kModeHz[k];
    const double sign = signs[k] == '-' ? -1.0 : 1.0;
    const double ring =
        k == WoodBank::kBesideBodyMode ? WoodBank::kBesideBodyRingShare * longestRingSec : longestRingSec;
    const double q = std::min(kModeQ, kPi * f * ring);
    return designResonator(f, q, rate, sign * 0.8 / std::sqrt(f / 1000.0) * (q / kModeQ));
}
double smoothingFor(double rate)
{
    return 1.0 - std::exp(-kTwoPi * 4500.0 / rate);
}
} // namespace

void WoodBank::build(double rate)
{
    for (int k = 0; k < kGroups * 8; ++k)
        modes.silence(k);
    for (int k = 0; k < kModes; ++k)
        modes.set(k, woodMode(k, rate));
    smooth = float(smoothingFor(rate));
    clear();
}

std::complex<double> WoodBank::responseAt(double hz, double rate, double longestRingSec, const char* signs)
{
    const std::complex<double> z1 = unitDelayAt(hz, rate);
    std::complex<double> sum = 0.0;
    for (int k = 0; k < kModes; ++k)
    {
        const ResonatorCoefs c = woodMode(k, rate, longestRingSec, signs);
        sum += resonatorResponse(c.b, c.a1, c.a2, z1);
    }
    const double s = smoothingFor(rate);
    const std::complex<double> lp = s / (1.0 - (1.0 - s) * z1);
    return 0.8 * (1.0 - lp * lp) + 0.2 + 0.8 * sum;
}

std::complex<double> WoodBank::modeResponseAt(int k, double hz, double rate, const char* signs)
{
    const ResonatorCoefs c = woodMode(k, rate, kLongestRingSec, signs);
    return 0.8 * resonatorResponse(c.b, c.a1, c.a2, unitDelayAt(hz, rate));
}

void WoodBank::clear()
{
    modes.clear();
    lp1 = lp2 = 0.0f;
}

void WoodBank::process(float& left, float& right)
{
    const float mid = 0.5f * (left + right);
    lp1 = flushTiny(lp1 + (mid - lp1) * smooth);
    lp2 = flushTiny(lp2 + (lp1 - lp2) * smooth);
    const float sum = modes.stepSum(modes.drive(mid), kGroups);
    // Below 4.5 kHz most of the plain signal gives way to the wood modes.
    const float out = 0.8f * (mid - lp2) + 0.2f * mid + 0.8f * sum;
    const float delta = out - mid;
    left += delta;
    right += delta;
}

} // namespace ostria
