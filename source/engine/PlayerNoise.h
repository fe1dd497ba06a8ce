#pragma once

#include "DspUtil.h"
#include "NoiseLanes.h"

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
        float white[kLanes];
        for (int i = 0; i < 6; ++i)
            white[i] = rng.white();
        white[vibratoDepth] = vibratoDepthWhite;
        white[bowDrift] = rng.white();
        lanesA.step(white, lane);
        lanesB.step(white + 4, lane + 4);
        slipNoiseBase = flushTiny(rng.white() * (1.0f - slipNoisePole) + slipNoiseBase * slipNoisePole);
        // Hiss: a 2.5 kHz high-pass, then a 4 kHz low-pass.
        const float hw = rng.white();
        hissHp = flushTiny((hissHp + hw - hissLastWhite) * hissHpPole);
        hissLastWhite = hw;
        hissLow = flushTiny(hissHp * (1.0f - hissLpPole) + hissLow * hissLpPole);
    }
};

} // namespace ostria
