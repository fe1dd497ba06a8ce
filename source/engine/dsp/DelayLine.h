#pragma once

#include "DspUtil.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ostria
{

// One wave path of a string: a power-of-two ring read with four-point Lagrange interpolation. The first
// three samples are mirrored behind the end so that the four taps of a read are always contiguous.
struct DelayLine
{
    static constexpr uint32_t kGuard = 3;

    std::vector<float> ring;
    uint32_t mask = 0;
    uint32_t index = 0;
    uint32_t ways = 1; // lines whose samples lie side by side in the ring (see allocate)

    static uint32_t sizeFor(int count)
    {
        uint32_t n = 1;
        while (n < uint32_t(count > 1 ? count : 1))
            n <<= 1;
        return n;
    }

    // Preparation only: the one place that allocates. With `ways` > 1 the ring holds that many lines of
    // this size sample by sample side by side (`ways` floats per sample, the guard mirrored likewise) for
    // a caller that steps them itself; write() and read() serve a one-way line only.
    void allocate(int minimumCount, uint32_t sideBySide = 1)
    {
        const uint32_t n = sizeFor(minimumCount);
        ways = sideBySide;
        ring.assign((n + kGuard) * ways, 0.0f);
        mask = n - 1;
        index = 0;
    }

    // A line of the owner's size whose samples lie in the owner's ring: no storage of its own.
    void liveIn(const DelayLine& owner)
    {
        ring.clear();
        mask = owner.mask;
        ways = owner.ways;
        index = 0;
    }

    void clear()
    {
        std::fill(ring.begin(), ring.end(), 0.0f);
        index = 0;
    }

    uint32_t size() const { return mask + 1; }

    // The longest length read() may be asked for (its oldest tap stays inside the ring).
    float maxLength() const { return float(mask) - 2.0f; }

    void write(float x)
    {
        index = (index + 1) & mask;
        const float v = flushTiny(x);
        ring[index] = v;
        if (index < kGuard) ring[index + mask + 1] = v;
    }

    // A fixed read position: the integer offset and the four Lagrange weights, oldest tap first, computed
    // once per length.
    struct Tap
    {
        uint32_t offset = 1;
        float w[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    };

    // Third-order Lagrange tap for a real length of at least 2 samples.
    static Tap tapFor(float length)
    {
        // Settings that are not numbers can make a length that is not one: it reads the shortest tap, so
        // the integer offset below is always defined and the weights finite.
        if (!(std::fabs(length) < 1.0e9f)) length = 2.0f;
        const float d = length - 1.0f;
        const float nf = std::floor(d);
        const float t = d - nf;
        const float tp1 = t + 1.0f, tm1 = t - 1.0f, tm2 = t - 2.0f;
        Tap tap;
        tap.offset = uint32_t(int32_t(nf)) + 2;
        tap.w[3] = -t * tm1 * tm2 * (1.0f / 6.0f); // one sample newer than the nominal tap
        tap.w[2] = tp1 * tm1 * tm2 * 0.5f;         // the nominal tap, floor(length - 1) back
        tap.w[1] = -tp1 * t * tm2 * 0.5f;
        tap.w[0] = tp1 * t * tm1 * (1.0f / 6.0f);
        return tap;
    }

    // The value written `length` samples before the next write (length >= 2).
    float read(const Tap& tap) const
    {
        const float* r = ring.data() + ((index - tap.offset) & mask);
        return (r[0] * tap.w[0] + r[1] * tap.w[1]) + (r[2] * tap.w[2] + r[3] * tap.w[3]);
    }

    float read(float length) const { return read(tapFor(length)); }
};

} // namespace ostria
