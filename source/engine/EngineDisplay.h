#pragma once

#include <atomic>
#include <cstdint>

namespace ostria
{

// Values the audio thread publishes for the editor. Plain relaxed atomics: a torn or one-block-old value
// only affects the display. The held-note bits and the change counter use read-modify-write operations so
// that the editor's keyboard sees consistent note sets.
struct EngineDisplay
{
    std::atomic<float> stringLevels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::atomic<int> bowedString{-1};
    std::atomic<float> bowDirection{-1.0f};
    std::atomic<float> wheelDisplay[2] = {0.0f, 0.0f};
    std::atomic<uint64_t> heldNoteBits[2] = {0, 0};
    std::atomic<uint32_t> noteChangeCount{0};
    std::atomic<int> lastNote{-1};

    void setHeld(int note)
    {
        heldNoteBits[(note >> 6) & 1].fetch_or(uint64_t(1) << (note & 63));
        noteChangeCount.fetch_add(1);
    }
    void clearHeld(int note)
    {
        heldNoteBits[(note >> 6) & 1].fetch_and(~(uint64_t(1) << (note & 63)));
        noteChangeCount.fetch_add(1);
    }
    void clearAllHeld()
    {
        heldNoteBits[0].store(0);
        heldNoteBits[1].store(0);
        noteChangeCount.fetch_add(1);
    }
    bool isHeld(int note) const
    {
        return (heldNoteBits[(note >> 6) & 1].load(std::memory_order_relaxed) >> (note & 63)) & 1;
    }
};

} // namespace ostria
