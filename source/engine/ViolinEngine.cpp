#include "ViolinEngine.h"

#include "DspUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostria
{
namespace
{
// The design a loaded voicing uses: an index outside the three reads the nearest one, as the table does.
int designIndex(int loaded) noexcept
{
    return std::clamp(loaded, 0, 2);
}

template <class T> bool sameBits(const T& a, const T& b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field (the record has padding); bit for bit, so that even -0 against 0 counts as a change.
bool sameParams(const EngineParams& a, const EngineParams& b) noexcept
{
    bool same = true;
    EngineParams::visitFields([&](const char*, auto field) { same = same && sameBits(a.*field, b.*field); });
    return same;
}

// What the rest check asks of each part of the state walk.
enum class RestRole
{
    freeRunning, // advanced while asleep by the player's idle(), exactly as a sample would
    steady,      // may hold any value, but must not move
    zero         // a signal: exactly +0 everywhere
};

RestRole restRole(const char* part) noexcept
{
    for (const char* p : {"player noise", "vibrato", "rosin noise"})
        if (std::strcmp(part, p) == 0) return RestRole::freeRunning;
    for (const char* p :
         {"bow", "left hand", "friction contact", "helmholtz guide", "bridge mix", "voicing shelf", "volume"})
        if (std::strcmp(part, p) == 0) return RestRole::steady;
    return RestRole::zero;
}
} // namespace

std::unique_ptr<ViolinEngine> ViolinEngine::create(double rate)
{
    std::unique_ptr<ViolinEngine> e(new ViolinEngine());
    e->prepare(rate);
    return e;
}

void ViolinEngine::prepare(double rate)
{
    oversampling = rate < 80000.0 ? 2 : 1;
    hostRate = rate;
    engineRate = oversampling * rate;

    player.prepare(engineRate, &params);

    reverb = std::make_unique<RoomReverb>(hostRate);
    lastRoom = -1.0f;

    output.prepare(hostRate);
    (void)Decimator::taps();

    shelf.prepare(hostRate);
    wood.build(hostRate);
    designs = std::make_unique<ChainDesigns>();
    for (int v = 0; v < ChainDesigns::kVoicings; ++v)
    {
        VoicingTable table;
        table.load(v);
        designs->body[v].build(BodyModes::kSeed, engineRate, ChainDesigns::kBodyModeFeedback, table);
        designs->radiation[v].build(BodyModes::kSeed ^ RadiationBank::kSeedXor, hostRate, table);
    }
    designsInPlace = designHandOvers = 0;
    // Until the first snapshot the body's 540 Hz mode feeds back at gain 1 (a value no snapshot of the
    // instrument carries).
    body.build(BodyModes::kSeed, engineRate, 1.0f, voicing);
    recordedModeFeedback = -1.0f;
    radiation = designs->radiation[designIndex(voicing.loaded)];

    reset();
}

void ViolinEngine::reset() noexcept
{
    wake();
    player.reset();
    body.clear();
    shelf.clear();
    radiation.clear();
    wood.clear();
    if (reverb) reverb->clear();
    decimL.clear();
    decimR.clear();
    output.clear();
    paramsApplied = false;
}

void ViolinEngine::installBody(float modeFeedback) noexcept
{
    if (modeFeedback == ChainDesigns::kBodyModeFeedback)
    {
        body = designs->body[designIndex(voicing.loaded)];
        ++designHandOvers;
    }
    else
    {
        // Only a caller of the engine itself asks for another feedback gain (the processor never does).
        body.build(BodyModes::kSeed, engineRate, modeFeedback, voicing);
        ++designsInPlace;
    }
}

void ViolinEngine::installRadiation() noexcept
{
    radiation = designs->radiation[designIndex(voicing.loaded)];
    ++designHandOvers;
}

bool ViolinEngine::restDigest(uint64_t& digest) const noexcept
{
    const NoteTracker& notes = player.heldNotes();
    if (notes.count() > 0 || notes.chordPending() || player.bowState().changePending()) return false;
    uint64_t d = 0xCBF29CE484222325ull;
    uint32_t signal = 0;
    visitState(
        [&](const char* part, const float* v, int n)
        {
            const RestRole role = restRole(part);
            if (role == RestRole::freeRunning) return;
            for (int i = 0; i < n; ++i)
            {
                uint32_t bits;
                std::memcpy(&bits, &v[i], sizeof bits);
                if (role == RestRole::zero)
                    signal |= bits;
                else
                    d = (d ^ bits) * 0x100000001B3ull;
            }
        });
    digest = d;
    return signal == 0;
}

void ViolinEngine::considerSleep() noexcept
{
    if (asleep) return;
    uint64_t d = 0;
    if (inputThisBlock || !silentThisBlock || renderedThisBlock == 0 || !restDigest(d))
    {
        restDigestValid = false;
        return;
    }
    if (restDigestValid && d == restDigestValue)
    {
        asleep = true;
        return;
    }
    restDigestValue = d;
    restDigestValid = true;
}

void ViolinEngine::applyParams(const EngineParams& p) noexcept
{
    if (!paramsApplied || !sameParams(p, params))
        wake();
    else
        considerSleep();
    inputThisBlock = false;
    silentThisBlock = true;
    renderedThisBlock = 0;

    const bool retune = !paramsApplied || std::fabs(p.a4Hz - params.a4Hz) > 1e-4f;
    params = p;

    output.setVolume(p.volumeDb, !paramsApplied);
    output.setTone(p.bassDb, p.trebleDb);
    if (std::fabs(p.roomSize - lastRoom) > 1e-6f && reverb)
    {
        reverb->setRoom(p.roomSize);
        lastRoom = p.roomSize;
    }
    const bool newVoicing = p.stringsVoicing != voicing.loaded;
    const bool newModeFeedback = std::fabs(p.bodyModeFeedback - recordedModeFeedback) > 1e-4f;
    if (newVoicing)
    {
        voicing.load(p.stringsVoicing);
        installRadiation();
    }
    if (newVoicing || newModeFeedback)
    {
        if (newModeFeedback) recordedModeFeedback = p.bodyModeFeedback;
        installBody(recordedModeFeedback);
    }
    if (retune)
    {
        player.tune();
        paramsApplied = true;
    }
}

void ViolinEngine::handleMidi(uint8_t status, uint8_t data1, uint8_t data2) noexcept
{
    // System messages (a host's clock, active sensing) and stray data bytes change nothing in the player,
    // so they leave it asleep: a clock every few blocks would otherwise keep it awake for good.
    if (status >= 0x80 && status < 0xF0) wake();
    player.handleMidi(status, data1, data2, standardMidi, display);
    if (player.takeNewStroke()) output.startStroke();
}

void ViolinEngine::renderSample(float& left, float& right) noexcept
{
    float bridge = 0.0f, hiss = 0.0f;
    player.step(body.feedSignal(), bridge, hiss);
    body.step(bridge, hiss, left, right);
    if (voicing.shelfActive())
        shelf.updateTarget(voicing, player.currentBowTarget(), params.bowWeight + player.currentPressure(),
                           player.currentContact());
}

void ViolinEngine::renderRange(float* left, float* right, int n) noexcept
{
    if (asleep)
    {
        player.idle(n * oversampling);
        if (reverb && params.reverbMix > 0.0f) reverb->idle(n);
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        return;
    }
    bool sounded = false;
    const bool shelfOn = voicing.shelfActive();
    const BodyVoicing bodyMode = params.bodyMode();
    const bool woodOn = bodyMode == BodyVoicing::wood || bodyMode == BodyVoicing::woodBowDrift;
    const bool reverbOn = params.reverbMix > 0.0f && reverb != nullptr;
    // Stays zero unless a sample before the final stage was NaN or infinite.
    float nonFinite = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float x[2];
        if (oversampling == 2)
        {
            float l0, r0, l1, r1;
            renderSample(l0, r0);
            renderSample(l1, r1);
            x[0] = decimL.process(l0, l1);
            x[1] = decimR.process(r0, r1);
        }
        else
        {
            renderSample(x[0], x[1]);
        }

        output.level(x);

        if (shelfOn) shelf.process(x[0], x[1]);
        radiation.process(x[0], x[1]);
        if (woodOn) wood.process(x[0], x[1]);

        output.tone(x);

        if (reverbOn) reverb->process(x[0], x[1], params.reverbMix);

        nonFinite += (x[0] + x[1]) * 0.0f;
        output.finish(x, left[i], right[i]);
        sounded |= (left[i] != 0.0f) | (right[i] != 0.0f);
    }
    renderedThisBlock += n;
    if (sounded) silentThisBlock = false;
    // The state walk costs about a microsecond: at most once per 256 samples, however finely the
    // blocks are split.
    samplesSinceStateCheck += n;
    bool recover = nonFinite != 0.0f;
    if (!recover && samplesSinceStateCheck >= 256)
    {
        samplesSinceStateCheck = 0;
        recover = !carriedStateFinite();
    }
    if (recover) recoverFromNonFinite();
}

bool ViolinEngine::carriedStateFinite() const noexcept
{
    // The long delay and reverb rings are left out: what they carry reaches the output, which is
    // checked sample by sample. A NaN elsewhere (a vibrato phase, a smoother) can silence the strings
    // without ever showing at the output.
    constexpr int kLongestChecked = 512;
    bool finite = true;
    visitState(
        [&finite](const char*, const float* values, int count)
        {
            if (count > kLongestChecked) return;
            for (int i = 0; i < count; ++i)
                finite = finite && std::isfinite(values[i]);
        });
    return finite;
}

void ViolinEngine::recoverFromNonFinite() noexcept
{
    // A NaN or infinity in any recursive state would stay there for good (the final stage keeps it
    // from the output as silence): start the sound afresh with the current settings.
    const EngineParams current = params;
    reset();
    applyParams(current);
}

} // namespace ostria
