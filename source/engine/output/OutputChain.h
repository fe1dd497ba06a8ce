#pragma once

#include "Biquad.h"
#include "DspUtil.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// The host-rate stages around the body's voicing, radiation and wood: in front of them the volume, the DC
// blocker and the attack softener; behind them the bass and treble shelves; last, after the room, the soft
// clip and the removal of infrasound. The engine calls the three in that order for every host sample.
class OutputChain
{
  public:
    void prepare(double hostRate) noexcept;
    // Clears every signal state; the volume, the softener's coefficients and the shelves' designs stay.
    void clear() noexcept;

    // The block's volume ("volume", dB); `jump` sets the gain at once instead of gliding to it.
    void setVolume(float db, bool jump) noexcept;
    // The block's tone shelves; each is redesigned only when its gain moved.
    void setTone(float bassDb, float trebleDb) noexcept;
    // A new bow stroke: the softener takes the edge off its first tens of milliseconds.
    void startStroke() noexcept { softLevel = std::max(softLevel, 1.0f); }

    float getVolumeGain() const noexcept { return volumeGain; }
    float getVolumeTarget() const noexcept { return volumeTarget; }

    // Volume, DC blocker and attack softener, both channels.
    void level(float (&x)[2]) noexcept
    {
        volumeGain += (volumeTarget - volumeGain) * volumeCoef;

        for (int c = 0; c < 2; ++c)
        {
            const float y = flushTiny(x[c] - dcX1[c] + 0.9995f * dcY1[c]);
            dcX1[c] = x[c];
            dcY1[c] = y;
            x[c] = y * volumeGain;
        }

        softMix = flushTiny(softMix + (softLevel - softMix) * softCoef);
        softLevel *= softDecay;
        if (std::fabs(softLevel) < kTiny) softLevel = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            softS1[c] = flushTiny(x[c] + (softS1[c] - x[c]) * softPole);
            softS2[c] = flushTiny(softS1[c] + (softS2[c] - softS1[c]) * softPole);
            x[c] = x[c] + softMix * (softS2[c] - x[c]);
        }
    }

    // The bass and treble shelves.
    void tone(float (&x)[2]) noexcept
    {
        x[0] = trebleL.process(bassL.process(x[0]));
        x[1] = trebleR.process(bassR.process(x[1]));
    }

    // The soft clip, then the infrasound it may leave taken out.
    void finish(const float (&x)[2], float& left, float& right) noexcept
    {
        left = removeInfrasound(softClip(x[0]), 0);
        right = removeInfrasound(softClip(x[1]), 1);
    }

    // Approaches +-1 and never reaches it.
    static float softClip(float x) noexcept
    {
        if (x != x) return 0.0f; // a last guard: the device never sees a NaN
        const float a = x < 0.0f ? -x : x;
        if (!(a > 0.8f)) return x;
        const float t = (a - 0.8f) / 0.19999999f;
        // t / (t + 1) written so that an infinite t gives 1, not NaN; for very large inputs the sum
        // rounds to 1 in single precision, so it is held just below.
        const float y = std::min(0.8f + 0.19999999f * (1.0f - 1.0f / (t + 1.0f)), 0.99999994f);
        return x < 0.0f ? -y : y;
    }

    // Below this the output holds nothing: the soft clip rectifies a loud, lopsided wave (a bow near the
    // bridge) into a slowly moving offset that only the last stage can take out.
    static constexpr double kInfraHz = 20.0;

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        f("volume", &volumeGain, 1);
        f("dc blocker", dcX1, 2);
        f("dc blocker", dcY1, 2);
        f("softener", softS1, 2);
        f("softener", softS2, 2);
        f("softener", &softLevel, 1);
        f("softener", &softMix, 1);
        f("infrasound high-pass", &infraX1[0][0], 2 * kInfraStages);
        f("infrasound high-pass", &infraY1[0][0], 2 * kInfraStages);
        for (const Biquad* b : {&bassL, &bassR, &trebleL, &trebleR})
        {
            const float st[4] = {b->x1, b->x2, b->y1, b->y2};
            f("tone shelves", st, 4);
        }
    }

  private:
    // Four first-order high-passes at kInfraHz on channel c (-28 dB at 10 Hz, -44 dB at a vibrato's 6 Hz),
    // unity gain at the top, then the soft clip's own ceiling again (taking out the offset can lift a peak by
    // as much as the offset was).
    float removeInfrasound(float x, int c) noexcept
    {
        const float gain = 0.5f * (1.0f + infraPole);
        for (int s = 0; s < kInfraStages; ++s)
        {
            const float y = flushTiny(gain * (x - infraX1[s][c]) + infraPole * infraY1[s][c]);
            infraX1[s][c] = x;
            infraY1[s][c] = y;
            x = y;
        }
        return std::clamp(x, -0.99999994f, 0.99999994f);
    }

    double hostRate = 48000.0;
    float volumeCoef = 0.0f, volumeTarget = 0.0f, volumeGain = 0.0f;
    float lastVolumeDb = 0.0f; // the volume volumeTarget was taken for
    float dcX1[2] = {0, 0}, dcY1[2] = {0, 0};
    float softPole = 0.0f, softDecay = 0.0f, softCoef = 0.0f;
    float softLevel = 0.0f, softMix = 0.0f;
    float softS1[2] = {0, 0}, softS2[2] = {0, 0};
    float infraPole = 0.0f;
    static constexpr int kInfraStages = 4;
    float infraX1[kInfraStages][2] = {}, infraY1[kInfraStages][2] = {}; // [stage][channel]
    Biquad bassL, bassR, trebleL, trebleR;
    float lastBass = -100.0f, lastTreble = -100.0f;
};

} // namespace ostria
