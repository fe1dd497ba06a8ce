#pragma once

#include "Tuning.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostria
{

// The processor's tuning: the files it was made from (for the state and the settings page) and the table
// the audio thread plays. A new table is published with one atomic pointer; the old one is freed only
// once no block can still be reading it, so the audio thread neither locks nor allocates.
// Its mutex makes it neither copyable nor movable.
class TuningHolder
{
  public:
    // Any thread but the audio thread. Builds the tuning from the files' text; on success it plays from
    // the next block and "" is returned, otherwise the reason ("scale: line 4: ...") and nothing changes.
    std::string load(const TuningFiles& files, const std::string& name);
    // Back to equal temperament from "a4".
    void clear();

    struct Saved
    {
        bool active = false;
        std::string name;
        TuningFiles files;
    };
    // Any thread but the audio thread.
    Saved saved() const;
    std::string name() const { return saved().name; }

    // Audio thread: the table this block plays (null: equal temperament), valid until leaveBlock().
    const TuningTable* enterBlock() noexcept
    {
        blockCount.fetch_add(1);
        const TuningTable* loaded = active.load();
        // A tuning loaded since the last MIDI tuning change replaces the changes.
        if (loaded != base) changed = false;
        base = loaded;
        return changed ? &changedTable : base;
    }
    void leaveBlock() noexcept { blockCount.fetch_add(1); }
    // Audio thread, between enterBlock() and leaveBlock(): a system-exclusive message. A MIDI tuning
    // change retunes its keys from now on (in Hz: "a4" no longer moves them) and the table to play
    // from now is returned; anything else, or a malformed message, changes nothing and gives null.
    // Changes last until a tuning is loaded or cleared; the state does not carry them.
    const TuningTable* handleSystemExclusive(const uint8_t* data, int size, double a4Hz) noexcept;

  private:
    void publish(std::unique_ptr<TuningTable> table); // with the mutex held
    void reclaim();                                   // with the mutex held

    struct Retired
    {
        std::unique_ptr<TuningTable> table;
        uint64_t blockCountThen = 0;
    };

    // Odd while a block runs: a table retired at an even count, or before the count moved on, is no
    // longer read.
    std::atomic<uint64_t> blockCount{0};
    std::atomic<const TuningTable*> active{nullptr};

    // Audio thread only: the loaded table (or equal temperament) with MIDI tuning changes applied.
    const TuningTable* base = nullptr;
    TuningTable changedTable;
    TuningChanges changes;
    bool changed = false;

    mutable std::mutex mutex;
    std::unique_ptr<TuningTable> current;
    std::vector<Retired> retired;
    Saved state;
};

} // namespace ostria
