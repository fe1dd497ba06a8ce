#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostria
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Recursive states and delay writes are flushed to zero below this magnitude so that silent tails never
// become denormal, even where flush-to-zero mode is not honoured.
constexpr float kTiny = 1e-15f;

inline float flushTiny(float x)
{
    return std::fabs(x) < kTiny ? 0.0f : x;
}

// Four floats side by side (a GCC vector: one SSE register on every x86-64), each lane with the
// arithmetic of a single value.
typedef float V4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));

inline V4 load4(const float* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, V4 v)
{
    std::memcpy(p, &v, sizeof v);
}

// flushTiny in each lane, on the bit patterns (a NaN is kept, as by flushTiny).
inline V4 flushTiny4(V4 x)
{
    const V4 tiny = {kTiny, kTiny, kTiny, kTiny};
    const I4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return (V4)((I4)x & ~((V4)((I4)x & magnitude) < tiny));
}

// One-pole time-constant coefficient 1 - exp(-1/(tau*rate)).
inline float timeCoef(double tauSeconds, double rate) noexcept
{
    return float(1.0 - std::exp(-1.0 / (tauSeconds * rate)));
}

// Per-sample decay exp(-1/(tau*rate)) of a state that falls with time constant tau.
inline float timePole(double tauSeconds, double rate) noexcept
{
    return float(std::exp(-1.0 / (tauSeconds * rate)));
}

// One-pole low-pass pole exp(-2*pi*fc/rate).
inline float poleFor(double fc, double rate) noexcept
{
    return float(std::exp(-kTwoPi * fc / rate));
}

// x - floor(x); a phase already inside (0, 1) comes back unchanged, the same value without the floor.
inline float wrapPhase(float x) noexcept
{
    return x > 0.0f && x < 1.0f ? x : x - std::floor(x);
}

// One xorshift32 step (x ^= x << 13, x ^= x >> 17, x ^= x << 5) on `state`; returns the new state.
inline uint32_t xorshiftStep(uint32_t& state) noexcept
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// xorshift32, one generator per purpose so that renders are deterministic.
struct Xorshift32
{
    uint32_t state = 1;

    uint32_t next() noexcept { return xorshiftStep(state); }
    // Uniform in [0, 1): (x >> 8) * 2^-24.
    float uniform() noexcept { return float(next() >> 8) * (1.0f / 16777216.0f); }
    // White noise in [-1, 1).
    float white() noexcept { return 2.0f * uniform() - 1.0f; }
};

} // namespace ostria
