#pragma once

#include <array>
#include <cstring>

namespace ostria
{

// Halves the engine rate: a 63-tap Kaiser-windowed half-band FIR, DC gain exactly 1. Every other tap of a
// half-band filter is zero, so it runs in polyphase form: the 32 odd-offset taps see only the second
// sample of each pushed pair, and the centre tap (0.5) sees the first sample of the pair 15 pairs back.
struct Decimator
{
  private:
    typedef float V4 __attribute__((vector_size(16)));

  public:
    static constexpr int kTaps = 63;
    static constexpr int kPhaseTaps = 32; // the nonzero taps away from the centre
    static constexpr int kCentreDelay = 15;

    // The taps, computed in double precision and stored as float (the even offsets from the centre are
    // exactly 0).
    static const std::array<float, kTaps>& taps();

    void clear()
    {
        ring.fill(0.0f);
        centre.fill(0.0f);
        write = 0;
        centreWrite = 0;
    }

    // Pushes two engine-rate samples and returns one host-rate sample.
    float process(float a, float b)
    {
        // The first sample of the pair reaches the output only through the centre tap.
        const float centreIn = centre[centreWrite];
        centre[centreWrite] = a;
        centreWrite = centreWrite == kCentreDelay - 1 ? 0 : centreWrite + 1;

        // Each second sample is stored twice (at i and i + 32) so that the 32 newest are contiguous,
        // oldest first from `write`.
        ring[write] = b;
        ring[write + kPhaseTaps] = b;
        write = write + 1 == kPhaseTaps ? 0 : write + 1;

        // Eight partial sums in two 4-lane vectors, added in one fixed order.
        const float* h = phase.data();
        const float* x = ring.data() + write;
        V4 lo = {}, hi = {};
        for (int m = 0; m < kPhaseTaps; m += 8)
        {
            lo += load(h + m) * load(x + m);
            hi += load(h + m + 4) * load(x + m + 4);
        }
        const V4 s = lo + hi;
        return ((s[0] + s[2]) + (s[1] + s[3])) + centreTap * centreIn;
    }

    // Calls f(part, values, count) for its delay rings (the engine's state walk).
    template <class F> void visitState(F& f) const
    {
        f("decimator", ring.data(), int(ring.size()));
        f("decimator", centre.data(), int(centre.size()));
    }

  private:
    static V4 load(const float* p)
    {
        V4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // taps()[2i] for i = 0..31: the taps at odd offsets from the centre, oldest sample first.
    static const std::array<float, kPhaseTaps>& phaseTaps();

    // Copied at construction, so that the per-sample work reads no function-local static.
    std::array<float, kPhaseTaps> phase = phaseTaps();
    float centreTap = taps()[kTaps / 2];

    std::array<float, 2 * kPhaseTaps> ring{};
    std::array<float, kCentreDelay> centre{};
    int write = 0;
    int centreWrite = 0;
};

} // namespace ostria
