#pragma once

#include "DspUtil.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ostria
{

// One wave path of a string: a power-of-two ring read with four-point Lagrange interpolation.
struct DelayLine
{
    std::vector<float> ring;
    uint32_t mask = 0;
    uint32_t index = 0;

    static uint32_t sizeFor(int count)
    {
        uint32_t n = 1;
        while (n < uint32_t(count > 1 ? count : 1))
            n <<= 1;
        return n;
    }

    // Preparation only: the one place that allocates.
    void allocate(int minimumCount)
    {
        const uint32_t n = sizeFor(minimumCount);
        ring.assign(n, 0.0f);
        mask = n - 1;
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
        ring[index] = flushTiny(x);
    }

    // A fixed read position: the integer offset and the four Lagrange weights, computed once per length.
    struct Tap
    {
        uint32_t offset = 1;
        float w[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    };

    // Third-order Lagrange tap for a real length of at least 2 samples.
    static Tap tapFor(float length)
    {
        const float d = length - 1.0f;
        const float nf = std::floor(d);
        const float t = d - nf;
        const float tp1 = t + 1.0f, tm1 = t - 1.0f, tm2 = t - 2.0f;
        Tap tap;
        tap.offset = uint32_t(int32_t(nf));
        tap.w[0] = -t * tm1 * tm2 * (1.0f / 6.0f);
        tap.w[1] = tp1 * tm1 * tm2 * 0.5f;
        tap.w[2] = -tp1 * t * tm2 * 0.5f;
        tap.w[3] = tp1 * t * tm1 * (1.0f / 6.0f);
        return tap;
    }

    // The value written `length` samples before the next write (length >= 2).
    float read(const Tap& tap) const
    {
        const uint32_t p = index - tap.offset;
        const float* r = ring.data();
        return r[(p + 1) & mask] * tap.w[0] + r[p & mask] * tap.w[1] + r[(p - 1) & mask] * tap.w[2] +
               r[(p - 2) & mask] * tap.w[3];
    }

    float read(float length) const { return read(tapFor(length)); }
};

} // namespace ostria
