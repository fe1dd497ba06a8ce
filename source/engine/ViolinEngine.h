#pragma once

#include "BodyModes.h"
#include "Decimator.h"
#include "EngineParams.h"
#include "OutputChain.h"
#include "RadiationBank.h"
#include "RoomReverb.h"
#include "ViolinPlayer.h"
#include "VoicingShelf.h"
#include "VoicingTable.h"
#include "WoodBank.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace ostria
{
struct EngineDisplay;

// The whole violin: the player (strings, bow, left hand, MIDI mapping), the body, and the host-rate
// output chain with voicing, radiation, wood, tone shelves, room and soft clip. Plain C++, no framework
// types. Everything is allocated by create(); nothing allocates afterwards.
//
// Threads. The engine has no lock: one thread at a time uses it. create() allocates and runs where audio
// is stopped (the processor's prepareToPlay). Every other function is real-time safe (no allocation,
// lock, system call or exception: all are noexcept) and is called from the audio thread, or from any one
// thread while audio is stopped (a host's reset, an offline render, a test). The getters read state for
// the thread that drives the engine; the editor sees only what the processor publishes.
class alignas(64) ViolinEngine
{
  public:
    // Builds and prepares an engine for the host rate (oversampled twice below 80 kHz). Not real-time.
    static std::unique_ptr<ViolinEngine> create(double hostRate);

    // The strings fall silent, every filter, delay and reverb state is cleared, the bow is lifted, the
    // held notes are forgotten and the clock returns to 0; the next applyParams retunes and starts at the
    // target volume. Key-switch articulation, the loaded voicing and the last-seen room, bass and treble
    // values stay.
    void reset() noexcept;

    // The block's parameter snapshot; changed values redesign only what depends on them.
    void applyParams(const EngineParams& p) noexcept;
    // MIDI channel mode ("midi_mode": false = MPE, true = Standard).
    void setStandardMidi(bool standard) noexcept { standardMidi = standard; }
    // Where the display values go (null: nowhere); set before the first block.
    void setDisplay(EngineDisplay* d) noexcept { display = d; }

    // One MIDI message (status, data1, data2).
    void handleMidi(uint8_t status, uint8_t data1, uint8_t data2) noexcept;
    void setTuning(const TuningTable* table) noexcept { player.setTuning(table); }
    void setModWheel(float value) noexcept
    {
        wake();
        player.setModWheel(value);
    }
    void setPitchBend(float value) noexcept
    {
        wake();
        player.setPitchBend(value);
    }

    // Renders n host-rate samples into the two channels (which hold zeros).
    void renderRange(float* left, float* right, int n) noexcept;
    // One engine-rate sample of the model (player and body).
    void renderSample(float& left, float& right) noexcept;

    double getHostRate() const noexcept { return hostRate; }
    double getEngineRate() const noexcept { return engineRate; }
    int getOversampling() const noexcept { return oversampling; }
    bool isParamsApplied() const noexcept { return paramsApplied; }
    const EngineParams& getParams() const noexcept { return params; }
    float getVolumeGain() const noexcept { return output.getVolumeGain(); }
    float getVolumeTarget() const noexcept { return output.getVolumeTarget(); }
    const ViolinPlayer& getPlayer() const noexcept { return player; }
    ViolinPlayer& getPlayer() noexcept { return player; }
    const VoicingTable& getVoicing() const noexcept { return voicing; }
    const RadiationBank& getRadiation() const noexcept { return radiation; }
    const BodyModes& getBody() const noexcept { return body; }
    // Designs the thread that drives the engine has had to make itself since create(): 0 for the
    // processor, whose snapshots always ask for the body mode feedback create() designed for.
    int getDesignsInPlace() const noexcept { return designsInPlace; }
    // Finished designs copied in on a "Strings" voicing or build-value change since create().
    int getDesignHandOvers() const noexcept { return designHandOvers; }
    RoomReverb* getReverb() noexcept { return reverb.get(); }
    // Asleep, a block writes zeros and advances only the player's free-running sources (see idle()); any
    // input (MIDI, a wheel, a changed snapshot, reset) wakes the engine before it is handled.
    bool isAsleep() const noexcept { return asleep; }

    // Calls f(part, values, count) for every run of floats the engine carries from one sample to the next,
    // so a check can prove none became non-finite or subnormal. Walks the reverb's rings: for checks, not
    // for every block of a host.
    template <class F> void visitState(F&& f) const
    {
        player.visitState(f);
        body.visitState(f);
        shelf.visitState(f);
        radiation.visitState(f);
        wood.visitState(f);
        if (reverb) reverb->visitState(f);
        decimL.visitState(f);
        decimR.visitState(f);
        output.visitState(f);
    }

  private:
    ViolinEngine() = default;
    void prepare(double hostRate);
    void wake() noexcept
    {
        asleep = false;
        restDigestValid = false;
        inputThisBlock = true;
    }
    // Called at each block's start: sleeps once two block ends in a row, with only silent, input-free
    // blocks between them, find the whole state at rest and unchanged.
    void considerSleep() noexcept;
    // Folds the state that must stand still into `digest`; false if any signal state is not exactly zero
    // or a note is still held.
    bool restDigest(uint64_t& digest) const noexcept;
    void installBody(float modeFeedback) noexcept;
    void installRadiation() noexcept;
    bool carriedStateFinite() const noexcept;
    void recoverFromNonFinite() noexcept;

    // Every "Strings" voicing's body (for the mode feedback the processor's snapshots carry) and radiation,
    // designed by create(). A voicing change on the audio thread copies one of these (tens of
    // microseconds) instead of designing it there (milliseconds, enough to drop a small block). A design
    // builds a cleared bank, so the copy sounds exactly as designing in place would.
    struct ChainDesigns
    {
        static constexpr int kVoicings = 3;
        static constexpr float kBodyModeFeedback = 0.0f;
        BodyModes body[kVoicings];
        RadiationBank radiation[kVoicings];
    };
    std::unique_ptr<ChainDesigns> designs;
    int designsInPlace = 0;
    int designHandOvers = 0;

    EngineParams params; // first member: the engine's own copy of the snapshot
    bool paramsApplied = false;
    bool standardMidi = false;
    EngineDisplay* display = nullptr;

    double hostRate = 48000.0;
    double engineRate = 96000.0;
    int oversampling = 2;

    ViolinPlayer player;
    VoicingTable voicing;
    BodyModes body;
    VoicingShelf shelf;
    RadiationBank radiation;
    WoodBank wood;
    std::unique_ptr<RoomReverb> reverb;
    float recordedModeFeedback = -1.0f;

    Decimator decimL, decimR;
    OutputChain output;
    float lastRoom = -1.0f;

    // Sleep.
    bool asleep = false;
    bool inputThisBlock = true;   // MIDI or a wheel since the block began
    bool silentThisBlock = true;  // every sample written since the block began was exactly zero
    int renderedThisBlock = 0;    // host samples
    bool restDigestValid = false; // restDigestValue is the last block end's, and that block was quiet
    uint64_t restDigestValue = 0;
    int samplesSinceStateCheck = 0;
};

} // namespace ostria
