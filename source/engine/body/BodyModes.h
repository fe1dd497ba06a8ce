#pragma once

#include "ResonatorBank.h"
#include "TurnedSigns.h"

#include <complex>
#include <cstdint>

namespace ostria
{
struct VoicingTable;

// The violin body at the engine rate: 64 two-pole modes driven by the bridge signal, a mono feed back to
// the strings, a stereo output behind a fourth-order high-pass, and the direct string sound.
struct BodyModes
{
    static constexpr uint32_t kSeed = 7405847u;
    static constexpr int kModes = 64;
    static constexpr int kGroups = kModes / 8;

    // Draws the modes from the seed and, for the engine's seed, turns the output signs tabulated for the
    // table's voicing (TurnedSigns.h). Clears every state.
    void build(uint32_t seed, double engineRate, float modeFeedback, const VoicingTable& table,
               ModeSigns signs = ModeSigns::turned);
    void clear();
    // One engine sample: x is the bridge signal, hiss the bow hiss added to both channels.
    void step(float x, float hiss, float& left, float& right);

    ResonatorBank<kModes> modes;
    alignas(32) float feedGain[kModes] = {};
    alignas(32) float leftGain[kModes] = {};
    alignas(32) float rightGain[kModes] = {};
    // Design frequency (Hz) and quality of each mode, kept for inspection.
    float modeHz[kModes] = {};
    float modeQ[kModes] = {};

    // Output high-pass: two trapezoidal state-variable stages per channel (fourth-order Butterworth).
    struct SvfStage
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 0.0f;
    };
    SvfStage hp[2];
    bool hpOn = false;

    // Direct string sound: first-order high-pass near 3 kHz.
    float directPole = 0.0f;

    double rate = 0.0;   // the engine rate the body was built for
    int signsTurned = 0; // output signs turned by the build

    // Design-side views of the built body (not for the audio thread): the response of the mid output
    // ((left + right)/2, after the high-pass, with the direct string sound) to the bridge signal at hz, and
    // the part of it that mode k gives.
    std::complex<double> outputAt(double hz) const;
    std::complex<double> modeOutputAt(int k, double hz) const;

    // bodyFeed: the mono signal the strings see on the next sample.
    float feedSignal() const noexcept { return feed; }
    // True when the last step left the high-pass and direct-path states at zero with a zero input.
    bool isOutputQuiet() const noexcept { return outputQuiet; }

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        modes.visitState(f, "body modes");
        f("body feed", &feed, 1);
        f("body high-pass", &hpState[0][0][0], 16);
        f("body direct path", &directState, 1);
        f("body direct path", &directX1, 1);
    }

  private:
    float feed = 0.0f;
    // [stage][ic1, ic2][left, right, unused, unused]: both channels of a stage step side by side.
    alignas(16) float hpState[2][2][4] = {};
    float directState = 0.0f, directX1 = 0.0f;
    bool outputQuiet = true;
};

} // namespace ostria
