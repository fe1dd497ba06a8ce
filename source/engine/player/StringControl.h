#pragma once

#include "HelmholtzGuide.h"

#include <limits>

namespace ostria
{

// A cached input that matches no value, so that the first comparison always computes.
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();

// The player's per-string bowing state: a pluck in progress, the
// Helmholtz guide and the values the string was last designed for.
struct StringControl
{
    // Pluck pulse.
    float pluckAmp = 0.0f, pluckTime = 0.0f, pluckSignal = 0.0f;
    float pluckPole = 0.0f; // the push's low-pass, set at each pluck

    HelmholtzGuide guide;

    // Last design values; the string is redesigned when these move past small thresholds.
    float lastF = 1.0f, lastBeta = -1.0f, lastG = -1.0f;
    float designOpenCents = kUnset; // the open string's offset its open pitch was last set from

    // The grit's pitch factor min((250 / f)^2, 1), kept for the frequency it was computed at.
    float gritF = kUnset, gritShape = 1.0f;
    // The watchdog's expected period, engine rate / f in samples, kept for the frequency it was computed at.
    float periodF = kUnset, period = 1.0f;
};

} // namespace ostria
