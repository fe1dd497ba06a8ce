#pragma once

#include <array>
#include <cstddef>

namespace ostria
{

// Halves the engine rate: a 63-tap Kaiser-windowed half-band FIR, DC gain exactly 1.
struct Decimator
{
    static constexpr int kTaps = 63;

    // The taps, computed in double precision and stored as float.
    static const std::array<float, kTaps>& taps();

    void clear()
    {
        ring.fill(0.0f);
        write = 0;
    }

    // Pushes two engine-rate samples and returns one host-rate sample.
    float process(float a, float b)
    {
        push(a);
        push(b);
        const auto& h = taps();
        const float* x = ring.data() + write;
        float acc = 0.0f;
        for (int m = 0; m < kTaps; ++m)
            acc += h[std::size_t(m)] * x[m];
        return acc;
    }

private:
    // Each sample is stored twice (at i and i + 63) so that the 63 newest are always contiguous,
    // oldest first from `write`.
    void push(float v)
    {
        ring[std::size_t(write)] = v;
        ring[std::size_t(write + kTaps)] = v;
        write = write + 1 == kTaps ? 0 : write + 1;
    }

    std::array<float, 2 * kTaps> ring{};
    int write = 0;
};

} // namespace ostria
