#pragma once

#include "DelayLine.h"
#include "DspUtil.h"
#include "FrictionContact.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// Per-string constants, index 0..3 for G, D, A, E.
namespace strings
{
constexpr int kCount = 4;
constexpr int openNote[kCount] = {55, 62, 69, 76};
constexpr double openRatio[kCount] = {4.0 / 9.0, 2.0 / 3.0, 1.0, 3.0 / 2.0}; // pure fifths from A4
constexpr float torsionCouplingBase[kCount] = {0.2f, 0.2f, 0.1f, 0.1f};
constexpr float torsionRatio[kCount] = {2.73f, 3.41f, 4.37f, 5.13f}; // torsional / transverse wave speed
constexpr double nutCutoffHz[kCount] = {3000.0, 3000.0, 6000.0, 8000.0};
constexpr float initialOpenCents[kCount] = {10.0f, 7.0f, 6.0f, 4.0f};
constexpr float forceScale[kCount] = {0.85f, 0.85f, 1.0f, 1.0f};
constexpr float bridgeOutScale[kCount] = {1.0f, 0.95f, 0.85f, 0.8f};
constexpr float slipNoiseScale[kCount] = {0.35f, 0.5f, 0.75f, 1.0f};
constexpr int playableRange[kCount] = {19, 19, 19, 28}; // semitones above the open note
constexpr double balanceDb[kCount] = {-2.5, 2.0, 0.0, 6.0};

inline bool fits(int k, int note)
{
    return note >= openNote[k] && note <= openNote[k] + playableRange[k];
}
} // namespace strings

// What the bow and the guide hand to one string for one sample.
struct StringDrive
{
    float bowVelocity = 0.0f; // signed
    float force = 0.0f;       // 0 when not bowed
    float guideBlend = 0.0f;  // 0 = friction law only, 1 = ideal Helmholtz clock only
    bool guideStick = true;
    float bodyFeed = 0.0f;
    float coupling = 0.0f; // body coupling kappa
    float slipNoise = 0.0f;
};

// One string as a digital waveguide. Transverse waves run bow A -> bridge -> bow A (DL0), A <-> B (DL1,
// DL2), B <-> finger (DL3, DL4) and finger -> nut -> finger (DL5); torsional waves run on both sides of
// the bow (DL6 bridge side, DL7 finger side). The bow touches at two points A and B one bow-width apart.
struct StringWaveguide
{
    enum Line
    {
        kBowBridge,
        kAtoB,
        kBtoA,
        kBtoFinger,
        kFingerToB,
        kNut,
        kTorsionBridge,
        kTorsionFinger,
        kLines
    };

    FrictionContact contactA, contactB;
    DelayLine line[kLines];

    // Reflection filters: one-pole low-passes (pole) followed by a gain.
    float bridgePole = 0.0f, nutPole = 0.0f, torsionPole = 0.0f, fingerPole = 0.0f;
    float bridgeState = 0.0f, nutState = 0.0f, torsionBridgeState = 0.0f, torsionFingerState = 0.0f;
    float fingerStateB = 0.0f, fingerStateN = 0.0f;

    // Design inputs.
    float bowPos = 0.08f;    // fraction of the open string from the bridge
    float bowWidth = 0.003f; // fraction of the open string
    float forceShareA = 1.0f;
    float torsionCoupling = 0.0f;
    float torsionRatio = 1.0f;
    double openHz = 440.0;
    double openPeriod = 100.0; // samples
    double rate = 96000.0;

    // Design outputs.
    float fingerCoupling = 0.0f;
    float len0 = 2.0f, len1 = 2.0f, len3 = 2.0f, len5 = 2.0f, len6 = 2.0f, len7 = 2.0f;
    DelayLine::Tap tap0, tap1, tap3, tap5, tap6, tap7; // read positions for the lengths above
    float betaEff = 0.08f;
    float invOnePlusW = 1.0f, invOnePlusG = 1.0f; // 1 / (1 + torsion coupling), 1 / (1 + finger coupling)
    float forceBetaFactor = 1.0f;                 // (betaEff / 0.08)^-1.25, kept with the design

    // Read by the control and the display.
    float bridgeWave = 0.0f;
    float torsionVelocity = 0.0f;
    float pendingPluck = 0.0f;

    // Optional reshaping of the bridge signal ("balance").
    float balancePole = 0.0f, balanceGain = 1.0f, balanceState = 0.0f;
    float outScale = 1.0f;

    // Sizes the lines for the engine rate (they hold the open G at 110 Hz) and zeroes everything.
    void prepare(double engineRate, int k);
    // Open-string coefficients for open frequency f (Hz).
    void tune(double f, int k);
    // Delay lengths for sounding frequency f with finger coupling g.
    void design(double f, double g);
    void clear();

    float level() const { return std::fabs(fingerStateB) + std::fabs(nutState) + std::fabs(bridgeWave); }

    // One sample; returns the bridge output before balance and scaling.
    float step(const StringDrive& d)
    {
        const float r0 = line[kBowBridge].read(tap0);
        const float r1 = line[kAtoB].read(tap1);
        const float r2 = line[kBtoA].read(tap1);
        const float r3 = line[kBtoFinger].read(tap3);
        const float r4 = line[kFingerToB].read(tap3);
        const float r5 = line[kNut].read(tap5);
        const float r6 = line[kTorsionBridge].read(tap6);
        const float r7 = line[kTorsionFinger].read(tap7);
        bridgeWave = r0;

        bridgeState = flushTiny(r0 + (bridgeState - r0) * bridgePole);
        nutState = flushTiny(r5 + (nutState - r5) * nutPole);
        torsionBridgeState = flushTiny(r6 + (torsionBridgeState - r6) * torsionPole);
        torsionFingerState = flushTiny(r7 + (torsionFingerState - r7) * torsionPole);
        const float b = d.coupling * d.bodyFeed - 0.998f * bridgeState;
        const float n = 0.998f * nutState;
        const float t6 = 0.7f * torsionBridgeState;
        const float t7 = 0.7f * torsionFingerState;
        const float tauIn = -t6 - t7;

        // Contact A, where the bow force acts.
        const float w = torsionCoupling;
        const float inv1w = invOnePlusW;
        const float vA = r2 + b + tauIn;
        const float forceA = d.force * forceShareA * (1.0f + w);
        float cA;
        if (d.guideBlend <= 0.0f || forceA <= 1e-6f)
        {
            cA = contactA.friction(d.bowVelocity, vA, forceA);
        }
        else
        {
            const float dv = d.bowVelocity - vA;
            const float lim = forceA * contactA.muDynamic;
            const float guided = d.guideStick ? dv : std::min(std::max(dv, -lim), lim);
            if (d.guideBlend >= 1.0f)
            {
                cA = guided;
                contactA.stuck = d.guideStick;
                contactA.slip = d.guideStick ? 0.0f : std::fabs(dv);
            }
            else
            {
                const float fr = contactA.friction(d.bowVelocity, vA, forceA);
                cA = fr + d.guideBlend * (guided - fr);
            }
        }
        if (d.force > 1e-6f && !contactA.stuck) cA += contactA.slip * d.slipNoise;

        const float tauA = w * cA * inv1w + tauIn;

        // Contact B, one bow-width further along.
        const float vB = r1 + r4 + tauA;
        float cB = contactB.friction(d.bowVelocity, vB, d.force * (1.0f - forceShareA));
        if (d.force > 1e-6f && !contactB.stuck) cB += contactB.slip * d.slipNoise;
        if (pendingPluck != 0.0f)
        {
            cB += pendingPluck;
            pendingPluck = 0.0f;
        }

        torsionVelocity = w * cB * inv1w + tauA;
        const float tauC = torsionVelocity - tauIn;

        // Finger junction: g = 0 is transparent, a large g reflects nearly everything.
        const float g = fingerCoupling;
        const float invG = invOnePlusG;
        float yB = (-n - g * r3) * invG;
        float yN = (r3 + g * n) * invG;
        if (g > 0.0f)
        {
            fingerStateB = flushTiny(yB + (fingerStateB - yB) * fingerPole);
            fingerStateN = flushTiny(yN + (fingerStateN - yN) * fingerPole);
            yB = 0.997f * fingerStateB;
            yN = 0.997f * fingerStateN;
        }
        else
        {
            // Transparent junction: the states follow the wave so that a later finger starts from it.
            fingerStateB = flushTiny(yB);
            fingerStateN = flushTiny(yN);
        }

        line[kBowBridge].write(r2 + cA * inv1w);
        line[kAtoB].write(b + cA * inv1w);
        line[kBtoA].write(r4 + cB * inv1w);
        line[kBtoFinger].write(r1 + cB * inv1w);
        line[kFingerToB].write(yB);
        line[kNut].write(yN);
        line[kTorsionBridge].write(tauC - t7);
        line[kTorsionFinger].write(tauC - t6);

        return bridgeWave;
    }

    // Bridge contribution of the string: optional balance shaping, minus half the body's own feed,
    // scaled per string.
    float bridgeOutput(float x, float kappa, float bodyFeed, bool balanceOn)
    {
        if (balanceOn)
        {
            balanceState = flushTiny(balanceState + (x - balanceState) * (1.0f - balancePole));
            x = balanceState + (x - balanceState) * balanceGain;
        }
        return (x - 0.5f * kappa * bodyFeed) * outScale;
    }
};

} // namespace ostria
