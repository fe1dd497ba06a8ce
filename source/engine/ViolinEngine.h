#pragma once

#include "Biquad.h"
#include "BodyModes.h"
#include "Decimator.h"
#include "EngineParams.h"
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
class alignas(32) ViolinEngine
{
public:
    // Builds and prepares an engine for the host rate (oversampled twice below 80 kHz).
    static std::unique_ptr<ViolinEngine> create(double hostRate);

    // The strings fall silent, every filter, delay and reverb state is cleared, the bow is lifted, the
    // held notes are forgotten and the clock returns to 0; the next applyParams retunes and starts at the
    // target volume. Key-switch articulation, the loaded voicing and the last-seen room, bass and treble
    // values stay.
    void reset();

    void applyParams(const EngineParams& p);
    // MIDI channel mode ("midi_mode": false = MPE, true = Standard).
    void setStandardMidi(bool standard) { standardMidi = standard; }
    void setDisplay(EngineDisplay* d) { display = d; }

    // One MIDI message (status, data1, data2).
    void handleMidi(uint8_t status, uint8_t data1, uint8_t data2);
    void setModWheel(float value) { player.setModWheel(value); }
    void setPitchBend(float value) { player.setPitchBend(value); }

    // Renders n host-rate samples into the two channels (which hold zeros).
    void renderRange(float* left, float* right, int n);
    // One engine-rate sample of the model (player and body).
    void renderSample(float& left, float& right);

    double getHostRate() const { return hostRate; }
    double getEngineRate() const { return engineRate; }
    int getOversampling() const { return oversampling; }
    bool isParamsApplied() const { return paramsApplied; }
    const EngineParams& getParams() const { return params; }
    float getVolumeGain() const { return volumeGain; }
    float getVolumeTarget() const { return volumeTarget; }
    const ViolinPlayer& getPlayer() const { return player; }
    ViolinPlayer& getPlayer() { return player; }
    const VoicingTable& getVoicing() const { return voicing; }
    const RadiationBank& getRadiation() const { return radiation; }
    const BodyModes& getBody() const { return body; }
    RoomReverb* getReverb() { return reverb.get(); }

    // Final stage: approaches +-1 and never reaches it.
    static float softClip(float x)
    {
        if (x != x)
            return 0.0f; // a last guard: the device never sees a NaN
        const float a = x < 0.0f ? -x : x;
        if (!(a > 0.8f))
            return x;
        const float t = (a - 0.8f) / 0.19999999f;
        // t / (t + 1) written so that an infinite t gives 1, not NaN; for very large inputs the sum
        // rounds to 1 in single precision, so it is held just below.
        const float y = std::min(0.8f + 0.19999999f * (1.0f - 1.0f / (t + 1.0f)), 0.99999994f);
        return x < 0.0f ? -y : y;
    }

private:
    ViolinEngine() = default;
    void prepare(double hostRate);
    void rebuildBody(float buildValue);
    void rebuildRadiation();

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
    float recordedBuildValue = -1.0f;

    // Output chain.
    Decimator decimL, decimR;
    float volumeCoef = 0.0f, volumeTarget = 0.0f, volumeGain = 0.0f;
    float dcX1[2] = {0, 0}, dcY1[2] = {0, 0};
    float softPole = 0.0f, softDecay = 0.0f, softCoef = 0.0f;
    float softLevel = 0.0f, softMix = 0.0f;
    float softS1[2] = {0, 0}, softS2[2] = {0, 0};
    Biquad bassL, bassR, trebleL, trebleR;
    float lastRoom = -1.0f, lastBass = -100.0f, lastTreble = -100.0f;
};

} // namespace ostria
