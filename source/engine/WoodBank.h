#pragma once

#include "ResonatorBank.h"

#include <complex>

namespace ostria
{

// The host-rate bank of 100 fixed wood modes used by the "Wood" body voicings.
struct WoodBank
{
    static constexpr int kModes = 100;
    static constexpr int kGroups = (kModes + 7) / 8; // padded with silent resonators

    void build(double hostRate);
    void clear();
    void process(float& left, float& right);
    // No mode rings longer than this (amplitude time constant, seconds): the low modes are broadened.
    static constexpr double kLongestRingSec = 0.015;
    // Design-side view (not for the audio thread): the mid-path response at hz of the bank `build` makes
    // for hostRate, in double precision; `longestRingSec` other than the bank's own gives a bank whose
    // modes ring that long at most (a design the bank once had, for the search that was made with it).
    static std::complex<double> responseAt(double hz, double hostRate,
                                           double longestRingSec = kLongestRingSec);

    // Frequency (Hz) and sign of each wood mode.
    static const float kModeHz[kModes];
    static const char kSigns[kModes + 1];

    ResonatorBank<kGroups * 8> modes;
    float smooth = 0.0f; // one-pole coefficient of the 4.5 kHz low-passes
    float lp1 = 0.0f, lp2 = 0.0f;
};

} // namespace ostria
