#include "RoomReverb.h"

#include "DspUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
// Samples one cubic read takes: h[-1], h0, h1, h2.
constexpr int kReadSpan = 4;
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
        lines[i].ring.assign(size_t(len + kReadSpan - 1), 0.0f);
        lines[i].mask = len - 1;
        quietAfter = std::max(quietAfter, len);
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
    zeroRun = quietAfter;
}

inline float RoomReverb::Diffuser::process(float x, int& written)
{
    const float z = ring[size_t(pos)];
    const float w = kDiffusion * z + x;
    const float stored = flushTiny(w);
    ring[size_t(pos)] = stored;
    int bits;
    std::memcpy(&bits, &stored, sizeof bits);
    written |= bits;
    if (++pos == int(ring.size())) pos = 0;
    return z - kDiffusion * w;
}

void RoomReverb::process(float& left, float& right, float mix)
{
    // Everything is zero and nothing comes in: the wet part would be +0. (Adding it keeps the sign of a
    // zero input exactly as the full computation gives it.)
    if (zeroRun >= quietAfter && left == 0.0f && right == 0.0f)
    {
        left += 0.0f;
        right += 0.0f;
        return;
    }

    int diffused = 0;
    const float dl = diffusers[1].process(diffusers[0].process(left, diffused), diffused);
    const float dr = diffusers[3].process(diffusers[2].process(right, diffused), diffused);

    // The eight lines in two groups of four lanes, each lane with the arithmetic of a single line. The
    // read point lies delay[i] samples behind the write position, between h0 (one sample further back
    // than the whole part) and h1, at t = 1 - fraction from h0. Each line's four samples are one
    // contiguous load; a 4x4 transpose turns them into h[-1], h0, h1, h2 across the lines.
    V4 y[2], gy[2];
    I4 written = {};
    const V4 dampV = {damp, damp, damp, damp};
    for (int half = 0; half < 2; ++half)
    {
        V4 rows[4];
        for (int l = 0; l < 4; ++l)
        {
            const int i = 4 * half + l;
            rows[l] = load4(lines[i].ring.data() + ((writePos - whole[i] - 2) & lines[i].mask));
        }
        const V4 hm1 = {rows[0][0], rows[1][0], rows[2][0], rows[3][0]};
        const V4 h0 = {rows[0][1], rows[1][1], rows[2][1], rows[3][1]};
        const V4 h1 = {rows[0][2], rows[1][2], rows[2][2], rows[3][2]};
        const V4 h2 = {rows[0][3], rows[1][3], rows[2][3], rows[3][3]};
        const V4 t = load4(readT + 4 * half);
        const V4 read = h0 + t * ((h1 - hm1) * 0.5f + t * ((hm1 - 2.5f * h0 + 2.0f * h1 - 0.5f * h2) +
                                                           t * ((h2 - hm1) * 0.5f + 1.5f * (h0 - h1))));
        V4 state = load4(dampState + 4 * half);
        state = flushTiny4(state + (read - state) * dampV);
        std::memcpy(dampState + 4 * half, &state, sizeof state);
        y[half] = state;
        gy[half] = load4(gain + 4 * half) * state;
        written |= (I4)state;
    }
    // Summed line by line, in order.
    float q = 0.0f;
    for (int i = 0; i < kLines; ++i)
        q += gy[i / 4][i % 4];
    q *= -0.25f;

    // Even lines take the left diffuser, odd lines the right.
    const V4 in = {0.5f * dl, 0.5f * dr, 0.5f * dl, 0.5f * dr};
    for (int half = 0; half < 2; ++half)
    {
        const V4 w = flushTiny4(gy[half] + q + in);
        written |= (I4)w;
        for (int l = 0; l < 4; ++l)
        {
            Line& line = lines[4 * half + l];
            const int p = writePos & line.mask;
            line.ring[size_t(p)] = w[l];
            if (p < kReadSpan - 1) line.ring[size_t(p + line.mask + 1)] = w[l];
        }
    }
    ++writePos;
    // Every ring length is a power of two no larger than this, so wrapping here keeps all indices valid.
    if (writePos >= (1 << 30)) writePos = 0;

    const bool silent = (written[0] | written[1] | written[2] | written[3]) == 0 && diffused == 0;
    zeroRun = silent ? std::min(zeroRun + 1, quietAfter) : 0;

    left += mix * 0.5f * (y[0][0] - y[0][2] + y[1][0] - y[1][2]);
    right += mix * 0.5f * (y[0][1] - y[0][3] + y[1][1] - y[1][3]);
}

} // namespace ostria
