#pragma once

#include "DspUtil.h"
#include "NoiseLanes.h"

#include <cstdint>
#include <emmintrin.h>

namespace ostria
{

// The player's random sources: the slow wobble lanes of bow and pitch, the slip noise at the contacts and
// the bow's hiss. One generator, so that a render depends only on its input; the vibrato depth lane takes
// its white noise from the vibrato's own generator.
struct PlayerNoise
{
    enum Lane
    {
        velocitySlow,
        velocityFast,
        force,
        pitchSlow,
        pitchFast,
        vibratoRate,
        vibratoDepth,
        bowDrift,
        kLanes
    };

    // The generator's draws per sample, and a batch of samples whose draws drawBatch() makes at once.
    static constexpr int kDraws = 9;
    static constexpr int kBatch = 32;
    static constexpr int kSamplesPerRun = kBatch / 8;
    static constexpr int kRun = kDraws * kSamplesPerRun; // draws per lane of drawBatch()
    static_assert(kBatch % 8 == 0, "a batch's samples fill eight equal runs");

    Xorshift32 rng;
    NoiseQuad lanesA, lanesB; // lanes 0..3 and 4..7
    float lane[kLanes] = {};
    float slipNoiseBase = 0.0f; // white noise low-passed at 4 kHz
    float hissHp = 0.0f, hissLastWhite = 0.0f, hissLow = 0.0f;
    float slipNoisePole = 0.0f, hissHpPole = 0.0f, hissLpPole = 0.0f;

    void prepare(double rate) noexcept
    {
        static constexpr double kLaneHz[kLanes] = {0.8, 8.0, 8.0, 0.8, 8.0, 0.8, 0.5, 0.8};
        for (int i = 0; i < 4; ++i)
        {
            lanesA.prepare(i, kLaneHz[i], rate);
            lanesB.prepare(i, kLaneHz[4 + i], rate);
        }
        slipNoisePole = poleFor(4000.0, rate);
        hissHpPole = poleFor(2500.0, rate);
        hissLpPole = poleFor(4000.0, rate);
        prepareLeap();
        reset();
    }

    void reset() noexcept
    {
        rng.state = 0x2545F491u;
        lanesA.clear();
        lanesB.clear();
        slipNoiseBase = hissHp = hissLastWhite = hissLow = 0.0f;
    }

    // The bow position's drift ("Wood + Bow Drift"), from the drift lane as it stands before this sample.
    float bowDriftFactor() const noexcept { return std::exp(0.3f * lanesB.s2[3] * lanesB.gain[3]); }

    // One sample of every lane, the slip noise and the hiss.
    void step(float vibratoDepthWhite) noexcept
    {
        float white[kDraws];
        for (float& w : white)
            w = rng.white();
        stepDrawn(white, 1, vibratoDepthWhite);
    }

    // step() with the generator's draws for the sample taken from `drawn` (kDraws values `stride` apart,
    // in the order step() draws them).
    void stepDrawn(const float* drawn, int stride, float vibratoDepthWhite) noexcept
    {
        Local local(*this);
        local.step(*this, drawn, stride, vibratoDepthWhite);
        local.store(*this);
    }

    // The lanes, the slip noise and the hiss as values of their own, which a loop keeps in registers:
    // idle() steps them sample by sample and stores them back at the end.
    struct Local
    {
        __m128 s1A, s2A, s1B, s2B;
        float slip, hissHp, hissLast, hissLow;

        explicit Local(const PlayerNoise& n) noexcept
            : s1A(_mm_load_ps(n.lanesA.s1)), s2A(_mm_load_ps(n.lanesA.s2)), s1B(_mm_load_ps(n.lanesB.s1)),
              s2B(_mm_load_ps(n.lanesB.s2)), slip(n.slipNoiseBase), hissHp(n.hissHp),
              hissLast(n.hissLastWhite), hissLow(n.hissLow)
        {
        }
        void step(const PlayerNoise& n, const float* drawn, int stride, float vibratoDepthWhite) noexcept
        {
            NoiseQuad::advance(_mm_setr_ps(drawn[0], drawn[stride], drawn[2 * stride], drawn[3 * stride]),
                               _mm_load_ps(n.lanesA.c), s1A, s2A);
            NoiseQuad::advance(
                _mm_setr_ps(drawn[4 * stride], drawn[5 * stride], vibratoDepthWhite, drawn[6 * stride]),
                _mm_load_ps(n.lanesB.c), s1B, s2B);
            slip = flushTiny(drawn[7 * stride] * (1.0f - n.slipNoisePole) + slip * n.slipNoisePole);
            // Hiss: a 2.5 kHz high-pass, then a 4 kHz low-pass.
            const float hw = drawn[8 * stride];
            hissHp = flushTiny((hissHp + hw - hissLast) * n.hissHpPole);
            hissLast = hw;
            hissLow = flushTiny(hissHp * (1.0f - n.hissLpPole) + hissLow * n.hissLpPole);
        }
        // lane[vibratoRate] after this step.
        float rateWobble(const PlayerNoise& n) const noexcept
        {
            return _mm_cvtss_f32(_mm_shuffle_ps(s2B, s2B, 0x55)) * n.lanesB.gain[1];
        }
        // The exponent of bowDriftFactor() as it stands now.
        float driftExponent(const PlayerNoise& n) const noexcept
        {
            return 0.3f * _mm_cvtss_f32(_mm_shuffle_ps(s2B, s2B, 0xFF)) * n.lanesB.gain[3];
        }
        void store(PlayerNoise& n) const noexcept
        {
            _mm_store_ps(n.lanesA.s1, s1A);
            _mm_store_ps(n.lanesA.s2, s2A);
            _mm_store_ps(n.lanesB.s1, s1B);
            _mm_store_ps(n.lanesB.s2, s2B);
            _mm_storeu_ps(n.lane, _mm_mul_ps(s2A, _mm_load_ps(n.lanesA.gain)));
            _mm_storeu_ps(n.lane + 4, _mm_mul_ps(s2B, _mm_load_ps(n.lanesB.gain)));
            n.slipNoiseBase = slip;
            n.hissHp = hissHp;
            n.hissLastWhite = hissLast;
            n.hissLow = hissLow;
        }
    };

    // The generator's next kBatch * kDraws white values into `runs` (kRun * 8 values), the same as that
    // many draws one by one, and the generator left where they leave it. The draws form one chain of
    // dependent steps; as eight runs of kRun, each begun from its start state by a leap, they step side
    // by side. Run j holds the draws of kSamplesPerRun samples, its k-th draw at runs[k * 8 + j].
    void drawBatch(float* runs) noexcept
    {
        alignas(16) uint32_t start[8];
        start[0] = rng.state;
        for (int j = 1; j < 8; ++j)
            start[j] = leap(start[j - 1]);
        __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
        __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(start + 4));
        for (int k = 0; k < kRun; ++k)
        {
            a = xorshift4(a);
            b = xorshift4(b);
            _mm_storeu_ps(runs + 8 * k, white4(a));
            _mm_storeu_ps(runs + 8 * k + 4, white4(b));
        }
        rng.state = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(b, 0xFF)));
    }
    // Sample s of a batch in drawBatch()'s runs: its first draw; the others follow 8 apart.
    static const float* drawnFor(const float* runs, int s) noexcept
    {
        return runs + 8 * kDraws * (s % kSamplesPerRun) + s / kSamplesPerRun;
    }

  private:
    // The generator is linear over GF(2): kRun steps are a fixed 32x32 bit matrix, kept as one table per
    // byte of the state.
    uint32_t leapTable[4][256] = {};

    void prepareLeap() noexcept
    {
        uint32_t column[32];
        for (int bit = 0; bit < 32; ++bit)
        {
            uint32_t x = 1u << bit;
            for (int k = 0; k < kRun; ++k)
                xorshiftStep(x);
            column[bit] = x;
        }
        for (int byte = 0; byte < 4; ++byte)
            for (int v = 0; v < 256; ++v)
            {
                uint32_t sum = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if ((v >> bit) & 1) sum ^= column[8 * byte + bit];
                leapTable[byte][v] = sum;
            }
    }
    uint32_t leap(uint32_t x) const noexcept
    {
        return leapTable[0][x & 0xFF] ^ leapTable[1][(x >> 8) & 0xFF] ^ leapTable[2][(x >> 16) & 0xFF] ^
               leapTable[3][x >> 24];
    }
    static __m128i xorshift4(__m128i x) noexcept
    {
        x = _mm_xor_si128(x, _mm_slli_epi32(x, 13));
        x = _mm_xor_si128(x, _mm_srli_epi32(x, 17));
        return _mm_xor_si128(x, _mm_slli_epi32(x, 5));
    }
    // Xorshift32::white() in four lanes: (x >> 8) fits a float exactly, and 2 (v 2^-24) is v 2^-23
    // exactly, so only the final subtraction rounds, as it does there.
    static __m128 white4(__m128i x) noexcept
    {
        const __m128 v = _mm_cvtepi32_ps(_mm_srli_epi32(x, 8));
        return _mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(1.0f / 8388608.0f)), _mm_set1_ps(1.0f));
    }
};

} // namespace ostria
