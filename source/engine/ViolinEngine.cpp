#include "ViolinEngine.h"

#include "DspUtil.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// The design a loaded voicing uses: an index outside the three reads the nearest one, as the table does.
int designIndex(int loaded) noexcept
{
    return std::clamp(loaded, 0, 2);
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
    lastBass = -100.0f;
    lastTreble = -100.0f;

    volumeCoef = timeCoef(0.02, hostRate);
    (void)Decimator::taps();
    softPole = poleFor(std::min(0.45 * hostRate, 5000.0), hostRate);
    softDecay = timePole(0.03, hostRate);
    softCoef = timeCoef(0.0015, hostRate);

    shelf.prepare(hostRate);
    wood.build(hostRate);
    designs = std::make_unique<ChainDesigns>();
    for (int v = 0; v < ChainDesigns::kVoicings; ++v)
    {
        VoicingTable table;
        table.load(v);
        designs->body[v].build(BodyModes::kSeed, engineRate, ChainDesigns::kBodyBuildValue, table);
        designs->radiation[v].build(BodyModes::kSeed ^ RadiationBank::kSeedXor, hostRate, table);
    }
    designsInPlace = designHandOvers = 0;
    // Until the first snapshot the body sounds as built with build value 1 (not a value in use).
    body.build(BodyModes::kSeed, engineRate, 1.0f, voicing);
    recordedBuildValue = -1.0f;
    radiation = designs->radiation[designIndex(voicing.loaded)];

    reset();
}

void ViolinEngine::reset() noexcept
{
    player.reset();
    body.clear();
    shelf.clear();
    radiation.clear();
    wood.clear();
    if (reverb) reverb->clear();
    decimL.clear();
    decimR.clear();
    for (int c = 0; c < 2; ++c)
        dcX1[c] = dcY1[c] = softS1[c] = softS2[c] = 0.0f;
    softLevel = softMix = 0.0f;
    bassL.clear();
    bassR.clear();
    trebleL.clear();
    trebleR.clear();
    paramsApplied = false;
}

void ViolinEngine::installBody(float buildValue) noexcept
{
    if (buildValue == ChainDesigns::kBodyBuildValue)
    {
        body = designs->body[designIndex(voicing.loaded)];
        ++designHandOvers;
    }
    else
    {
        // Only a caller of the engine itself asks for another build value (the processor never does).
        body.build(BodyModes::kSeed, engineRate, buildValue, voicing);
        ++designsInPlace;
    }
}

void ViolinEngine::installRadiation() noexcept
{
    radiation = designs->radiation[designIndex(voicing.loaded)];
    ++designHandOvers;
}

void ViolinEngine::applyParams(const EngineParams& p) noexcept
{
    const bool retune = !paramsApplied || std::fabs(p.a4Hz - params.a4Hz) > 1e-4f;
    params = p;

    volumeTarget = float(std::pow(10.0, p.volumeDb / 20.0) * 0.07);
    if (!paramsApplied) volumeGain = volumeTarget;

    if (std::fabs(p.bassDb - lastBass) > 1e-6f)
    {
        bassL.setLowShelf(hostRate, 150.0, p.bassDb);
        bassR.setLowShelf(hostRate, 150.0, p.bassDb);
        lastBass = p.bassDb;
    }
    if (std::fabs(p.trebleDb - lastTreble) > 1e-6f)
    {
        trebleL.setHighShelf(hostRate, 4000.0, p.trebleDb);
        trebleR.setHighShelf(hostRate, 4000.0, p.trebleDb);
        lastTreble = p.trebleDb;
    }
    if (std::fabs(p.roomSize - lastRoom) > 1e-6f && reverb)
    {
        reverb->setRoom(p.roomSize);
        lastRoom = p.roomSize;
    }
    const bool newVoicing = p.stringsVoicing != voicing.loaded;
    const bool newBuildValue = std::fabs(p.bodyBuildValue - recordedBuildValue) > 1e-4f;
    if (newVoicing)
    {
        voicing.load(p.stringsVoicing);
        installRadiation();
    }
    if (newVoicing || newBuildValue)
    {
        if (newBuildValue) recordedBuildValue = p.bodyBuildValue;
        installBody(recordedBuildValue);
    }
    if (retune)
    {
        player.tune();
        paramsApplied = true;
    }
}

void ViolinEngine::handleMidi(uint8_t status, uint8_t data1, uint8_t data2) noexcept
{
    player.handleMidi(status, data1, data2, standardMidi, display);
    if (player.takeNewStroke()) softLevel = std::max(softLevel, 1.0f);
}

void ViolinEngine::renderSample(float& left, float& right) noexcept
{
    float bridge = 0.0f, hiss = 0.0f;
    player.step(body.feed, bridge, hiss);
    body.step(bridge, hiss, left, right);
    if (voicing.shelfActive())
        shelf.updateTarget(voicing, player.currentBowTarget(), params.tone + player.currentPressure(),
                           player.currentContact());
}

void ViolinEngine::renderRange(float* left, float* right, int n) noexcept
{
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

        volumeGain += (volumeTarget - volumeGain) * volumeCoef;

        for (int c = 0; c < 2; ++c)
        {
            const float y = flushTiny(x[c] - dcX1[c] + 0.9995f * dcY1[c]);
            dcX1[c] = x[c];
            dcY1[c] = y;
            x[c] = y * volumeGain;
        }

        softMix += (softLevel - softMix) * softCoef;
        softLevel *= softDecay;
        if (std::fabs(softLevel) < kTiny) softLevel = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            softS1[c] = flushTiny(x[c] + (softS1[c] - x[c]) * softPole);
            softS2[c] = flushTiny(softS1[c] + (softS2[c] - softS1[c]) * softPole);
            x[c] = x[c] + softMix * (softS2[c] - x[c]);
        }

        if (shelfOn) shelf.process(x[0], x[1]);
        radiation.process(x[0], x[1]);
        if (woodOn) wood.process(x[0], x[1]);

        x[0] = trebleL.process(bassL.process(x[0]));
        x[1] = trebleR.process(bassR.process(x[1]));

        if (reverbOn) reverb->process(x[0], x[1], params.reverbMix);

        nonFinite += (x[0] + x[1]) * 0.0f;
        left[i] = softClip(x[0]);
        right[i] = softClip(x[1]);
    }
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
