// The real-time side of the processor: preparation, the per-block parameter snapshot, the keyboard
// hand-over and the block loop that feeds MIDI to the engine between rendered pieces.
#include "OstriaViolinProcessor.h"
#include "ParameterIds.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ostria
{

bool OstriaViolinProcessor::KeyboardNoteFifo::push(KeyboardNote n)
{
    const int w = writeIndex.load();
    const int next = (w + 1) % kSlots;
    if (next == readIndex.load()) return false; // full: one slot always stays free to tell full from empty
    slots[w] = n;
    writeIndex.store(next);
    return true;
}

bool OstriaViolinProcessor::KeyboardNoteFifo::pop(KeyboardNote& n)
{
    const int r = readIndex.load();
    if (r == writeIndex.load()) return false;
    n = slots[r];
    readIndex.store((r + 1) % kSlots);
    return true;
}

void OstriaViolinProcessor::pushKeyboardNote(int note, float velocity)
{
    keyboardNoteFifo.push({note, velocity});
}

float OstriaViolinProcessor::finiteValue(ParamIndex index) const
{
    const float v = rawValue(index).load(std::memory_order_relaxed);
    if (std::isfinite(v)) lastFiniteValues[size_t(index)] = v;
    return lastFiniteValues[size_t(index)];
}

void OstriaViolinProcessor::readEngineParams(EngineParams& out) const
{
    for (const ParameterDef& param : kParameters)
        if (param.toSnapshot != nullptr) param.toSnapshot(out, finiteValue(param.index));
}

void OstriaViolinProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that announces nothing gets whole blocks.
    preparedBlockSize = maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : INT_MAX;
    engine = ViolinEngine::create(sampleRate);
    engine->setDisplay(&display);
    allNotesOffRequested.store(false); // a new engine holds no note
    EngineParams p;
    readEngineParams(p);
    engine->applyParams(p);
    engine->setStandardMidi(chosen<MidiMode>(finiteValue(pMidiMode)) == MidiMode::standard);
    lastModWheel = -1.0f;
    lastPitchBend = -2.0f;
    followWheels();
}

void OstriaViolinProcessor::releaseResources() {}

void OstriaViolinProcessor::reset()
{
    if (engine) engine->reset();
}

void OstriaViolinProcessor::followWheels()
{
    // The parameters reach the engine only when they moved, so that MIDI wheel messages in between keep
    // their effect.
    const float mod = rawValue(pModWheel).load();
    if (std::isfinite(mod) && std::fabs(mod - lastModWheel) > 1e-6f)
    {
        lastModWheel = mod;
        engine->setModWheel(std::clamp(mod, 0.0f, 1.0f));
        display.wheelDisplay[0].store(mod);
    }
    const float bend = rawValue(pPitchBend).load();
    if (std::isfinite(bend) && std::fabs(bend - lastPitchBend) > 1e-6f)
    {
        lastPitchBend = bend;
        engine->setPitchBend(std::clamp(bend, -1.0f, 1.0f));
        display.wheelDisplay[1].store(bend);
    }
}

void OstriaViolinProcessor::processBlock(juce::AudioBuffer<float>& buffer,
                                         juce::MidiBuffer& midi) OSTRIA_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;
    if (!buffer.hasBeenCleared()) buffer.clear();
    if (engine == nullptr || buffer.getNumChannels() < 2) return;

    EngineParams p;
    readEngineParams(p);
    engine->applyParams(p);
    engine->setStandardMidi(chosen<MidiMode>(finiteValue(pMidiMode)) == MidiMode::standard);
    engine->setTuning(tuning.enterBlock());

    // Notes from the on-screen keyboard play on channel 1 at the start of the block.
    KeyboardNote key;
    while (keyboardNoteFifo.pop(key))
    {
        const int note = key.note & 0x7f;
        if (key.velocity > 0.0f)
        {
            const int velocity = int(std::lround(std::clamp(key.velocity * 127.0f, 0.0f, 127.0f)));
            engine->handleMidi(0x90, uint8_t(note), uint8_t(velocity));
        }
        else
        {
            engine->handleMidi(0x80, uint8_t(note), 0);
        }
    }
    // After the keyboard's own note-offs, so that nothing played before the request goes on sounding.
    if (allNotesOffRequested.exchange(false)) engine->handleMidi(0xB0, 123, 0);

    followWheels();

    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    int done = 0;
    for (const auto event : midi)
    {
        const int t = std::clamp(event.samplePosition, 0, n);
        if (done < t)
        {
            renderRange(left + done, right + done, t - done);
            done = t;
        }
        // Of longer messages only MIDI tuning changes mean something to the violin, read from the raw
        // bytes: building a MidiMessage for them would allocate on the audio thread.
        if (event.numBytes >= 1 && event.numBytes <= 3)
            handleMidi(juce::MidiMessage(event.data, event.numBytes, double(t)));
        else if (const TuningTable* retuned =
                     tuning.handleSystemExclusive(event.data, event.numBytes, p.a4Hz))
            engine->setTuning(retuned);
    }
    if (done < n) renderRange(left + done, right + done, n - done);

    const ViolinPlayer& player = engine->getPlayer();
    for (int k = 0; k < 4; ++k)
        display.stringLevels[k].store(player.stringLevel(k), std::memory_order_relaxed);
    display.bowedString.store(player.bowedStringIndex(), std::memory_order_relaxed);
    display.bowDirection.store(player.currentBowDirection(), std::memory_order_relaxed);
    tuning.leaveBlock();
}

void OstriaViolinProcessor::handleMidi(const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (engine == nullptr || size < 1 || size > 3 || message.isSysEx()) return;
    const juce::uint8* bytes = message.getRawData();
    engine->handleMidi(bytes[0], size > 1 ? bytes[1] : uint8_t(0), size > 2 ? bytes[2] : uint8_t(0));
}

void OstriaViolinProcessor::renderRange(float* left, float* right, int numSamples)
{
    if (engine == nullptr) return;
    // A host may pass a larger block than it announced; the engine never gets more than that at once.
    for (int done = 0; done < numSamples;)
    {
        const int piece = std::min(numSamples - done, preparedBlockSize);
        engine->renderRange(left + done, right + done, piece);
        done += piece;
    }
}

} // namespace ostria
