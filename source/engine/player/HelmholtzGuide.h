#pragma once

#include "DspUtil.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// One string's ideal stick-slip clock, which guides the start of each stroke toward clean Helmholtz
// motion, and the watchdog that follows the real contact: it measures how regular the motion is, adapts
// the bow pressure early in a stroke and corrects the pitch of a string that plays off its nominal pitch.
class HelmholtzGuide
{
  public:
    void reset() noexcept { *this = HelmholtzGuide(); }

    // A new stroke leans on the guide again.
    void restartStroke() noexcept
    {
        guideTime = 0.0f;
        guideAmount = 1.0f;
    }
    // A bow change, or a quiet string the bow comes to: the motion must establish itself anew.
    void restart() noexcept
    {
        restartStroke();
        regularity = 0.0f;
    }
    // A detached note on the string: clock, watch and pressure start over.
    void newNote() noexcept
    {
        regularity = 0.0f;
        guidePhase = 0.0f;
        pressureAdapt = 1.0f;
    }

    // One sample before the string's step: returns the blend of guide and friction law (0 = friction law
    // only, 1 = guide only) and whether the clock says "stick". `share` and `base` come from "bowing";
    // `fade` is the guide's fall per sample.
    float advance(bool active, float stringLevel, float force, float guideHz, float betaEff, float share,
                  float base, float dt, float fade, bool& stick) noexcept
    {
        if (!active)
            guideActive = false;
        else
        {
            if (!guideActive && stringLevel < 0.001f) restart();
            guideActive = true;
            if (guideAmount >= 1.0f) guideTime += dt;
        }
        if (!(active && regularity <= 0.8f && guideTime <= 0.25f))
            guideAmount = std::max(guideAmount - fade, 0.0f);
        const float blend = share * guideAmount + base;
        stick = true;
        if (active && force > 1e-4f && blend > 0.0f)
        {
            guidePhase += guideHz * dt;
            guidePhase = wrapPhase(guidePhase);
            stick = guidePhase < 1.0f - betaEff;
        }
        return blend;
    }

    // The string is not bowed: nothing to watch.
    void settle() noexcept
    {
        regularity = 1.0f;
        cycleCount = 0.0f;
    }

    // Every bowed sample: the contact's stuck flag and the expected period in samples. `correction` is
    // the pitch correction the watchdog may tune (none while gliding or on a harmonic); `m` = 1 - 0.6 *
    // "bowing" scales the pressure adaptation, which only acts in the stroke's first 0.25 s (`early`).
    void watch(bool stuckNow, float period, float* correction, float m, bool early, float dt) noexcept
    {
        cycleCount += 1.0f;
        if (!stuckNow && lastStuck)
        {
            const float ratio = stickCount / period;
            const bool regular = ratio > 0.6f && ratio < 1.2f;
            if (ratio > 0.1f)
            {
                regularity += ((regular ? 1.0f : 0.0f) - regularity) * 0.15f;
                const int a = !early ? 0 : ratio <= 0.6f ? 1 : regular ? 0 : -1;
                if (a > 0)
                    pressureAdapt = std::min(pressureAdapt * (1.0f + 0.2f * m), 1.6f);
                else if (a < 0)
                    pressureAdapt = std::max(pressureAdapt * (1.0f - 0.1f * m), 0.4f);
                else
                    pressureAdapt += (1.0f - pressureAdapt) * 0.05f;
            }
            if (regular && correction != nullptr && regularity > 0.8f && cycleCount > 0.8f * period &&
                cycleCount < 1.25f * period)
            {
                // A string that plays flat raises its own correction, about 6 cents per second per cent.
                float err = 1200.0f * std::log2(cycleCount / (period * std::exp2(*correction / 1200.0f)));
                err = std::clamp(err, -30.0f, 30.0f);
                *correction = std::clamp(*correction + 6.0f * err * period * dt, -50.0f, 50.0f);
            }
            if (ratio > 0.6f) cycleCount = 0.0f;
            stickCount = 0.0f;
        }
        if (stuckNow)
        {
            stickCount += 1.0f;
            if (stickCount > 1.5f * period) // no slip for too long
            {
                regularity *= 0.85f;
                stickCount -= period;
                if (early)
                    pressureAdapt = std::max(pressureAdapt * (1.0f - 0.1f * m), 0.4f);
                else
                    pressureAdapt += (1.0f - pressureAdapt) * 0.05f;
            }
        }
        lastStuck = stuckNow;
    }

    float pressure() const noexcept { return pressureAdapt; }
    float regularityValue() const noexcept { return regularity; }

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        for (const float* v :
             {&guidePhase, &guideTime, &guideAmount, &regularity, &stickCount, &cycleCount, &pressureAdapt})
            f("helmholtz guide", v, 1);
    }

  private:
    float guidePhase = 0.0f;
    float guideTime = 0.0f;
    float guideAmount = 0.0f;
    bool guideActive = false; // active on the previous sample
    float regularity = 1.0f;
    float stickCount = 0.0f, cycleCount = 0.0f;
    float pressureAdapt = 1.0f; // 0.4..1.6, multiplies the bow force
    bool lastStuck = false;
};

} // namespace ostria
