#pragma once

#include <cstdint>

namespace ostria
{
struct VoicingTable;

// The host-rate radiation stage: a direct path plus up to 256 seeded resonators that spread the upper
// spectrum into fine resonances.
struct RadiationBank
{
    static constexpr uint32_t kSeedXor = 1595825901u;

    void build(uint32_t seed, double hostRate, const VoicingTable& table);
    void clear();
    void process(float& left, float& right);
    int modeCount() const { return count; }
    bool empty() const { return count == 0; }

    int count = 0;
};

} // namespace ostria
