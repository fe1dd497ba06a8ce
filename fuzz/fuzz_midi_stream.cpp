// Raw MIDI bytes into the instrument, interleaved with parameter changes, keyboard notes and blocks of
// every length, at one of the supported rates. Every output sample is finite and below full scale, and
// the published string levels stay finite.
#include "FuzzSupport.h"

#include <array>

using namespace ostria;

namespace
{
constexpr std::array<double, 5> kRates{22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr int kMaxBlock = 2048;
// Keeps one input to about a second of sound, so that the fuzzer tries many inputs.
constexpr int kMaxSamplesPerInput = 48000;

void processChecked(OstriaViolinProcessor& processor, juce::AudioBuffer<float>& buffer,
                    juce::MidiBuffer& midi, int n)
{
    buffer.setSize(2, n, false, false, true);
    processor.processBlock(buffer, midi);
    midi.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float s = buffer.getSample(ch, i);
            fuzz::check(std::isfinite(s), "an output sample that is not finite");
            fuzz::check(std::fabs(s) < 1.0f, "an output sample at or above full scale");
        }
    for (auto& level : processor.display.stringLevels)
        fuzz::check(std::isfinite(level.load()), "a string level that is not finite");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    fuzz::ByteReader in{data, size};
    auto& processor = fuzz::sharedProcessor();
    static juce::AudioBuffer<float> buffer(2, kMaxBlock);
    static juce::MidiBuffer midi = []
    {
        juce::MidiBuffer m;
        m.ensureSize(8192);
        return m;
    }();
    midi.clear();

    // Every input starts from the defaults at its own rate.
    const auto parameters = processor.getParameters();
    for (auto* param : parameters)
        param->setValueNotifyingHost(param->getDefaultValue());
    const double rate = kRates[in.next() % kRates.size()];
    processor.setPlayConfigDetails(0, 2, rate, kMaxBlock);
    processor.prepareToPlay(rate, kMaxBlock);

    int rendered = 0, eventsInBlock = 0;
    while (!in.atEnd() && rendered < kMaxSamplesPerInput)
    {
        const uint8_t op = in.next();
        switch (op >> 6)
        {
        case 0:
        {
            // One to three raw bytes, whatever they are, at a position in the coming block.
            uint8_t bytes[3] = {in.next(), in.next(), in.next()};
            const int position = in.next() * 8;
            if (eventsInBlock++ < 256) midi.addEvent(bytes, 1 + op % 3, position);
            break;
        }
        case 1:
        {
            auto* param = parameters[int(op % 64) % parameters.size()];
            // Extremes often: 0, 1 and the values near them are where ranges break.
            const uint16_t raw = in.next16();
            param->setValueNotifyingHost(op & 32 ? float(raw & 1) : float(raw) / 65535.0f);
            break;
        }
        case 2:
        {
            const int n = 1 + in.next16() % kMaxBlock;
            processChecked(processor, buffer, midi, n);
            rendered += n;
            eventsInBlock = 0;
            break;
        }
        default:
            processor.pushKeyboardNote(in.next() & 0x7f, float(in.next()) / 255.0f);
            break;
        }
    }
    processChecked(processor, buffer, midi, 256);
    return 0;
}
