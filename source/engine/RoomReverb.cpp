#include "RoomReverb.h"

#include "DspUtil.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// Base line times in ms; mutually prime-ish so the echo densities do not line up.
constexpr double kLineMs[RoomReverb::kLines] = {31.3, 37.9, 41.5, 47.3, 53.1, 59.7, 67.9, 73.1};
constexpr double kDiffuserMs[RoomReverb::kDiffusers] = {4.77, 3.59, 5.31, 2.93};
constexpr float kDiffusion = 0.6f;
// The largest room factor the rings are sized for, and the Catmull-Rom reach plus spare.
constexpr double kMaxSize = 2.0;
constexpr int kInterpolationMargin = 12;
} // namespace

RoomReverb::RoomReverb(double hostRate) : fs(hostRate)
{
    for (int d = 0; d < kDiffusers; ++d)
        diffusers[d].ring.assign(size_t(std::max(int(std::floor(kDiffuserMs[d] * fs / 1000.0)), 2)), 0.0f);
    for (int i = 0; i < kLines; ++i)
    {
        const int needed = int(std::ceil(kMaxSize * kLineMs[i] * fs / 1000.0)) + kInterpolationMargin;
        int len = 1;
        while (len < needed)
            len <<= 1;
        lines[i].ring.assign(size_t(len), 0.0f);
        lines[i].mask = len - 1;
    }
    setShape(1.0f, 2.0f);
    damp = float(1.0 - std::exp(-kTwoPi * 9750.0 / fs));
    clear();
}

void RoomReverb::setRoom(float room)
{
    const float t60 = 0.8f + 2.7f * room;
    const float s = 0.5f + 1.3f * room;
    // Written so that a value that is not a number falls to the smallest room.
    setShape(s >= 0.3f ? std::min(s, float(kMaxSize)) : 0.3f, t60 >= 0.1f ? t60 : 0.1f);
    damp = float(1.0 - std::exp(-kTwoPi * 10575.0 / fs));
}

void RoomReverb::setShape(float sizeFactorIn, float t60Seconds)
{
    sizeFactor = sizeFactorIn;
    decaySeconds = t60Seconds;
    for (int i = 0; i < kLines; ++i)
    {
        const double d = double(sizeFactor) * kLineMs[i] * fs / 1000.0;
        delay[i] = float(d);
        whole[i] = int(delay[i]);
        readT[i] = 1.0f - (delay[i] - float(whole[i]));
        // -60 dB after t60: each pass through a line of d samples loses 60*d/(t60*fs) dB.
        gain[i] = float(std::pow(10.0, -3.0 * d / (double(decaySeconds) * fs)));
    }
}

void RoomReverb::clear()
{
    for (auto& d : diffusers)
    {
        std::fill(d.ring.begin(), d.ring.end(), 0.0f);
        d.pos = 0;
    }
    for (auto& l : lines)
        std::fill(l.ring.begin(), l.ring.end(), 0.0f);
    writePos = 0;
    for (float& s : dampState)
        s = 0.0f;
}

inline float RoomReverb::Diffuser::process(float x)
{
    const float z = ring[size_t(pos)];
    const float w = kDiffusion * z + x;
    ring[size_t(pos)] = flushTiny(w);
    if (++pos == int(ring.size())) pos = 0;
    return z - kDiffusion * w;
}

void RoomReverb::process(float& left, float& right, float mix)
{
    const float dl = diffusers[1].process(diffusers[0].process(left));
    const float dr = diffusers[3].process(diffusers[2].process(right));

    // The eight lines in two groups of four lanes, each lane with the arithmetic of a single line. The
    // read point lies delay[i] samples behind the write position, between h0 (one sample further back
    // than the whole part) and h1, at t = 1 - fraction from h0.
    typedef float V4 __attribute__((vector_size(16)));
    float y[kLines];
    for (int half = 0; half < kLines; half += 4)
    {
        V4 hm1, h0, h1, h2, t, state, dampV = {damp, damp, damp, damp};
        for (int l = 0; l < 4; ++l)
        {
            const int i = half + l;
            const float* h = lines[i].ring.data();
            const int mask = lines[i].mask;
            const int i0 = writePos - whole[i] - 1;
            hm1[l] = h[(i0 - 1) & mask];
            h0[l] = h[i0 & mask];
            h1[l] = h[(i0 + 1) & mask];
            h2[l] = h[(i0 + 2) & mask];
            t[l] = readT[i];
            state[l] = dampState[i];
        }
        const V4 read = h0 + t * ((h1 - hm1) * 0.5f + t * ((hm1 - 2.5f * h0 + 2.0f * h1 - 0.5f * h2) +
                                                           t * ((h2 - hm1) * 0.5f + 1.5f * (h0 - h1))));
        state = state + (read - state) * dampV;
        for (int l = 0; l < 4; ++l)
        {
            dampState[half + l] = flushTiny(state[l]);
            y[half + l] = dampState[half + l];
        }
    }
    float q = 0.0f;
    for (int i = 0; i < kLines; ++i)
        q += gain[i] * y[i];
    q *= -0.25f;

    for (int i = 0; i < kLines; ++i)
    {
        const float in = (i & 1) ? dr : dl;
        lines[i].ring[size_t(writePos & lines[i].mask)] = flushTiny(gain[i] * y[i] + q + 0.5f * in);
    }
    ++writePos;
    // Every ring length is a power of two no larger than this, so wrapping here keeps all indices valid.
    if (writePos >= (1 << 30)) writePos = 0;

    left += mix * 0.5f * (y[0] - y[2] + y[4] - y[6]);
    right += mix * 0.5f * (y[1] - y[3] + y[5] - y[7]);
}

} // namespace ostria
