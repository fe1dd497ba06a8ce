#pragma once

#include "ResonatorBank.h"
#include "TurnedSigns.h"

#include <complex>
#include <cstdint>

namespace ostria
{
struct VoicingTable;

// The host-rate radiation stage: a direct path plus up to 256 seeded resonators that spread the upper
// spectrum into fine resonances.
struct RadiationBank
{
    static constexpr uint32_t kSeedXor = 1595825901u;
    static constexpr int kMaxModes = 256;
    static constexpr int kGrid = 1024;
    static constexpr int kPasses = 6;
    // The deepest notch (amplitude ratio) an opposing mode may cut into what surrounds it, in the bank
    // the engine plays.
    static constexpr double kNotchFloor = 0.6;

    struct Complex
    {
        double re, im;
    };

    // Designs the bank and, for the engine's seed, turns the output signs tabulated for the table's voicing
    // (TurnedSigns.h); with the turned signs (the bank the engine plays) no mode cuts a notch deeper than
    // kNotchFloor into the rest. Clears every state.
    void build(uint32_t seed, double hostRate, const VoicingTable& table,
               ModeSigns signs = ModeSigns::turned);
    // As the engine's build, with the signs `turned` lists instead of the tabulated ones (for the search
    // that chooses them).
    void buildTurning(uint32_t seed, double hostRate, const VoicingTable& table, const TurnedSigns& turned);
    void clear();
    void process(float& left, float& right);
    int modeCount() const { return count; }
    bool empty() const { return count == 0; }

    int count = 0;       // modes in use
    int groups = 0;      // groups of 8 processed per sample (the count rounded up)
    int signsTurned = 0; // output signs turned by the build
    double rate = 0.0;   // the host rate the bank was built for

    // Design-side views of the built bank (not for the audio thread): the response of its mid path
    // (direct path plus every mode) at hz, 1 for an empty bank, which passes the signal unchanged; and the
    // part of it that mode k gives.
    std::complex<double> responseAt(double hz) const;
    std::complex<double> modeResponseAt(int k, double hz) const;

    // Each resonator's b already carries its gain.
    ResonatorBank<kMaxModes> modes;
    float modeHz[kMaxModes] = {};
    float modeQ[kMaxModes] = {};

    // Direct path D = 1 - (1 - g1)*H1 + (g2 - g1)*H2, H1 and H2 first-order high-passes of the mid signal.
    float hpPole[2] = {};
    float hpGain[2] = {};    // (1 + p)/2
    float directMix[2] = {}; // -(1 - g1), g2 - g1

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        modes.visitState(f, "radiation modes");
        f("radiation direct path", hpState, 2);
        f("radiation direct path", &midX1, 1);
    }

  private:
    float hpState[2] = {};
    float midX1 = 0.0f;

    // Design scratch, kept here so that a design allocates nothing. The engine designs every voicing's bank
    // when it is created and copies whole banks in on a voicing change, scratch included (about a
    // microsecond; moving the scratch out would shrink the copy to a tenth).
    double dF[kMaxModes] = {}, dQ[kMaxModes] = {}, dGain[kMaxModes] = {};
    double dB[kMaxModes] = {}, dA1[kMaxModes] = {}, dA2[kMaxModes] = {};
    double gridHz[kGrid] = {};
    double gridCos1[kGrid] = {}, gridSin1[kGrid] = {}, gridCos2[kGrid] = {}, gridSin2[kGrid] = {};
    double directRe[kGrid] = {}, directIm[kGrid] = {}; // D on the grid
    double totalRe[kGrid] = {}, totalIm[kGrid] = {};   // H = D + all resonators on the grid

    void build(uint32_t seed, double hostRate, const VoicingTable& table, const TurnedSigns* turned,
               bool limit);
    void design(double fs, const VoicingTable& table, uint32_t seed);
    void evaluateTotal();
    void limitNotches();
    inline Complex modeAt(int k, int j) const; // inline: the design calls it a million times
};

} // namespace ostria
