#pragma once

#include <cstdint>

namespace ostria
{
struct VoicingTable;

// The violin body at the engine rate: 64 two-pole modes driven by the bridge signal, a mono feed back to
// the strings, a stereo output behind a fourth-order high-pass, and the direct string sound.
struct BodyModes
{
    static constexpr uint32_t kSeed = 7405847u;

    void build(uint32_t seed, double engineRate, float buildValue, const VoicingTable& table);
    void clear();
    // One engine sample: x is the bridge signal, hiss the bow hiss added to both channels.
    void step(float x, float hiss, float& left, float& right);

    float feed = 0.0f; // bodyFeed: the mono signal the strings see on the next sample
};

} // namespace ostria
