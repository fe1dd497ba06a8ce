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
    // The mode at 507.5 Hz lies 8.6 Hz above the body's 499 Hz mode, which a note near C5 leaves ringing
    // for 24 ms: ringing 15 ms itself and lifting that band, it kept the old note audible under the next one.
    // It rings at most this share of the longest ring.
    static constexpr int kBesideBodyMode = 4;
    static constexpr double kBesideBodyRingShare = 0.5;
    // Design-side views (not for the audio thread): the mid-path response at hz of the bank `build` makes
    // for hostRate, in double precision, and the part of it that mode k gives; `longestRingSec` and `signs`
    // other than the bank's own give a bank whose modes ring that long at most and have those signs (a
    // design the bank once had, for the searches that were made with it).
    static std::complex<double> responseAt(double hz, double hostRate,
                                           double longestRingSec = kLongestRingSec,
                                           const char* signs = kSigns);
    static std::complex<double> modeResponseAt(int k, double hz, double hostRate, const char* signs = kSigns);

    // Frequency (Hz) and sign of each wood mode. Below 900 Hz the signs are chosen so that overlapping
    // neighbours do not cancel into a dip deep enough to bury a note's fundamental under the body's ringing
    // at the note before; above, so that the top register is even.
    static const float kModeHz[kModes];
    static const char kSigns[kModes + 1];
    // The signs the modes had before either choice.
    static const char kFirstSigns[kModes + 1];

    ResonatorBank<kGroups * 8> modes;
    float smooth = 0.0f; // one-pole coefficient of the 4.5 kHz low-passes

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        modes.visitState(f, "wood modes");
        f("wood low-pass", &lp1, 1);
        f("wood low-pass", &lp2, 1);
    }

  private:
    float lp1 = 0.0f, lp2 = 0.0f;
};

} // namespace ostria
