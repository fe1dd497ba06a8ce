#include "BodyModes.h"

#include "VoicingTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostria
{
namespace
{
// Direct string sound level, -30 dB.
constexpr float kDirectGain = 0.031622775f;

// One trapezoidal state-variable high-pass stage on both channels at once (lanes 0 and 1), each lane
// with the arithmetic of a single channel.
inline V4 svfHighPass(const BodyModes::SvfStage& s, float (&ic)[2][4], V4 in)
{
    const V4 ic0 = load4(ic[0]), ic1 = load4(ic[1]);
    const V4 t3 = in - ic1;
    const V4 t1 = s.a1 * ic0 + s.a2 * t3;
    const V4 t2 = ic1 + s.a2 * ic0 + s.a3 * t3;
    store4(ic[0], flushTiny4(2.0f * t1 - ic0));
    store4(ic[1], flushTiny4(2.0f * t2 - ic1));
    return in - s.k * t1 - t2;
}
} // namespace

void BodyModes::build(uint32_t seed, double engineRate, float modeFeedback, const VoicingTable& table,
                      ModeSigns signs)
{
    rate = engineRate;
    Xorshift32 rng;
    rng.state = seed != 0 ? seed : 1u;

    auto setMode = [&](int k, double f, double q, double feedG, double leftG, double rightG)
    {
        modes.set(k, designResonator(f, q, rate));
        modeHz[k] = float(f);
        modeQ[k] = float(q);
        feedGain[k] = float(feedG);
        leftGain[k] = float(leftG);
        rightGain[k] = float(rightG);
    };

    // The four main plate and air modes; mode 2's feed back to the strings is scaled by `modeFeedback`.
    setMode(0, 275.0, 15.0, 0.004, 2.0 * table.gain(275.0), 2.0 * table.gain(275.0));
    setMode(1, 470.0, 30.0, 0.03, 1.6 * table.gain(470.0), 1.6 * table.gain(470.0));
    setMode(2, 540.0, 40.0, 1.8 * double(modeFeedback), 2.0 * table.gain(540.0), 2.0 * table.gain(540.0));
    setMode(3, 405.0, 25.0, 0.015, 0.4 * table.gain(405.0), 0.4 * table.gain(405.0));

    // Sixty further modes log-spaced from 250 Hz to 10 kHz with jitter, brightest around 2.5 kHz (the
    // bridge hill).
    for (int i = 0; i < 60; ++i)
    {
        const double u1 = rng.uniform(), u2 = rng.uniform(), u3 = rng.uniform(), u4 = rng.uniform();
        const double u5 = rng.uniform();
        (void)rng.uniform();
        const double u7 = rng.uniform();
        const double f = 250.0 * std::pow(40.0, (i + 0.5 + 0.8 * (u1 - 0.5)) / 60.0);
        const double q = 28.0 * (0.75 + 0.5 * u2) * std::pow(f / 1000.0, -0.15);
        const double oct = std::log2(f / 2500.0) / 0.6;
        const double bump = std::pow(10.0, 0.4 * std::exp(-0.5 * oct * oct));
        const double feedG = (0.4 + 1.2 * u3) * std::pow(f / 300.0, -0.5) * 0.006 * bump;
        const double s = u5 < 0.5 ? -1.0 : 1.0;
        const double a = s * (0.3 + 1.4 * u4) * bump * table.gain(f) / std::sqrt(2.5);
        setMode(4 + i, f, q, feedG, a, (0.7 + 0.6 * u7) * a);
    }

    // Only what reaches the listener turns: the feed back to the strings keeps its sign, so the strings
    // move as with the signs as drawn.
    signsTurned = 0;
    const TurnedSigns* turned = signs == ModeSigns::turned ? turnedSigns(table.loaded, seed) : nullptr;
    for (int i = 0; turned != nullptr && i < turned->bodyCount; ++i)
    {
        const int k = turned->body[i];
        leftGain[k] = -leftGain[k];
        rightGain[k] = -rightGain[k];
        ++signsTurned;
    }

    // Fourth-order Butterworth high-pass at 300 Hz from two state-variable stages.
    const double fc = std::min(0.45 * rate, 300.0);
    const double g = std::tan(kPi * fc / rate);
    const double damping[2] = {1.8477457761764526, 0.7653451561927795};
    for (int s = 0; s < 2; ++s)
    {
        const double a1 = 1.0 / (1.0 + g * (g + damping[s]));
        hp[s].a1 = float(a1);
        hp[s].a2 = float(g * a1);
        hp[s].a3 = float(g * g * a1);
        hp[s].k = float(damping[s]);
    }
    hpOn = true;

    directPole = float(std::exp(-kTwoPi * 3000.0 / rate));
    clear();
}

std::complex<double> BodyModes::modeOutputAt(int k, double hz) const
{
    std::complex<double> h = resonatorResponse(modes.b[k], modes.a1[k], modes.a2[k], unitDelayAt(hz, rate));
    h *= 0.5 * (double(leftGain[k]) + double(rightGain[k]));
    // The high-pass stages are the bilinear image of s^2 / (s^2 + k s + 1) at their cutoff.
    if (hpOn)
    {
        const double fc = std::min(0.45 * rate, 300.0);
        const std::complex<double> s(0.0, std::tan(kPi * hz / rate) / std::tan(kPi * fc / rate));
        for (const SvfStage& st : hp)
            h *= s * s / (s * s + double(st.k) * s + 1.0);
    }
    return h;
}

std::complex<double> BodyModes::outputAt(double hz) const
{
    // The direct sound reaches the mid signal at (1 + 0.9)/2 of its level.
    const std::complex<double> z1 = unitDelayAt(hz, rate);
    const double p = directPole;
    std::complex<double> h = 0.95 * double(kDirectGain) * p * (1.0 - z1) / (1.0 - p * z1);
    for (int k = 0; k < kModes; ++k)
        h += modeOutputAt(k, hz);
    return h;
}

void BodyModes::clear()
{
    modes.clear();
    for (auto& stage : hpState)
        for (auto& ic : stage)
            for (float& v : ic)
                v = 0.0f;
    directState = directX1 = 0.0f;
    feed = 0.0f;
    outputQuiet = true;
}

void BodyModes::step(float x, float hiss, float& left, float& right)
{
    // Silence: every mode, filter and input state is zero and the input is zero, so each stage would
    // give +0 and only the hiss remains (added to +0 as the full path adds it).
    if (x == 0.0f && outputQuiet && modes.isQuiet() && modes.x1 == 0.0f && modes.x2 == 0.0f)
    {
        feed = 0.0f;
        left = right = 0.0f + hiss;
        return;
    }

    float l = 0.0f, r = 0.0f;
    feed = modes.stepWeighted(modes.drive(x), feedGain, leftGain, rightGain, l, r);

    if (hpOn)
    {
        V4 v = {l, r, 0.0f, 0.0f};
        for (int s = 0; s < 2; ++s)
            v = svfHighPass(hp[s], hpState[s], v);
        l = v[0];
        r = v[1];
    }

    directState = flushTiny((directState + x - directX1) * directPole);
    directX1 = x;
    const float d = directState * kDirectGain;
    left = l + d + hiss;
    right = r + 0.9f * d + hiss;

    const I4 nonzero = (load4(hpState[0][0]) != 0.0f) | (load4(hpState[0][1]) != 0.0f) |
                       (load4(hpState[1][0]) != 0.0f) | (load4(hpState[1][1]) != 0.0f);
    outputQuiet =
        x == 0.0f && directState == 0.0f && (nonzero[0] | nonzero[1] | nonzero[2] | nonzero[3]) == 0;
}

} // namespace ostria
