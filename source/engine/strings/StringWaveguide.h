#pragma once

#include "ViolinFacts.h"
#include "DelayLine.h"
#include "DspUtil.h"

#include <algorithm>
#include <cmath>

namespace ostria
{

// Per-string constants, index 0..3 for G, D, A, E.
namespace strings
{
constexpr int kCount = 4;
constexpr int openNote[kCount] = {violin::kOpenStrings[0], violin::kOpenStrings[1], violin::kOpenStrings[2],
                                  violin::kOpenStrings[3]};
constexpr double openRatio[kCount] = {4.0 / 9.0, 2.0 / 3.0, 1.0, 3.0 / 2.0}; // pure fifths from A4
constexpr float torsionCouplingBase[kCount] = {0.2f, 0.2f, 0.1f, 0.1f};
constexpr float torsionRatio[kCount] = {2.73f, 3.41f, 4.37f, 5.13f}; // torsional / transverse wave speed
constexpr double nutCutoffHz[kCount] = {3000.0, 3000.0, 6000.0, 8000.0};
constexpr float initialOpenCents[kCount] = {10.0f, 7.0f, 6.0f, 4.0f};
// Aligned: the player loads each of these as one four-lane vector.
alignas(16) constexpr float forceScale[kCount] = {0.85f, 0.85f, 1.0f, 1.0f};
alignas(16) constexpr float bridgeOutScale[kCount] = {1.0f, 0.95f, 0.85f, 0.8f};
alignas(16) constexpr float slipNoiseScale[kCount] = {0.35f, 0.5f, 0.75f, 1.0f};
constexpr int playableRange[kCount] = {19, 19, 19, 28}; // semitones above the open note
constexpr double balanceDb[kCount] = {-2.5, 2.0, 0.0, 6.0};

inline bool fits(int k, int note) noexcept
{
    return note >= openNote[k] && note <= openNote[k] + playableRange[k];
}
} // namespace strings

// One string as a digital waveguide: its delay lines and its design. Transverse waves run bow A -> bridge
// -> bow A (DL0), A <-> B (DL1, DL2), B <-> finger (DL3, DL4) and finger -> nut -> finger (DL5); torsional
// waves run on both sides of the bow (DL6 bridge side, DL7 finger side). The bow touches at two points A
// and B one bow-width apart. The four strings are stepped together by StringQuad, which holds everything
// a sample reads or writes (filter and contact states, coefficients, read taps, write positions); this
// record keeps the rest: the rings, where bow and finger sit, and the lengths that follow from them.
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

    // The rings; StringQuad keeps the write position, one for all eight lines of a string. DL2 lives in
    // DL1's ring and DL4 in DL3's (odd places), so their `ring`s are empty.
    DelayLine line[kLines];

    // Design inputs.
    float bowPos = 0.08f;    // fraction of the open string from the bridge
    float bowWidth = 0.003f; // fraction of the open string
    float torsionRatio = 1.0f;
    double openHz = 440.0;
    double openPeriod = 100.0; // samples
    double rate = 96000.0;

    // Design outputs the player reads.
    float len0 = 2.0f, len1 = 2.0f, len3 = 2.0f, len5 = 2.0f, len6 = 2.0f, len7 = 2.0f;
    float betaEff = 0.08f;
    float forceBetaFactor = 1.0f; // (betaEff / 0.08)^-1.25, kept with the design

    // Optional reshaping of the bridge signal ("balance") and the string's share of the bridge.
    float balancePole = 0.0f, balanceGain = 1.0f;
    float outScale = 1.0f;

    // Sizes the lines for the engine rate (they hold the open G at 110 Hz) and zeroes them.
    void prepare(double engineRate, int k);
    // Open-string design inputs for open frequency f (Hz).
    void tune(double f, int k) noexcept;
};

} // namespace ostria
