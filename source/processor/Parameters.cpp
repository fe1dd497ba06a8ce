#include "OstriaViolinProcessor.h"
#include "ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
using TextFunction = std::function<juce::String(float, int)>;

// Nearest integer, halves to even, of a single-precision product widened to double. Clamped so that a
// stray NaN or huge value from a host still gives a number rather than undefined behaviour.
juce::String roundedText(float product)
{
    const double r = std::nearbyint(double(product));
    if (!(r > -1.0e9)) return juce::String(r < 0.0 ? -1000000000 : 0);
    return juce::String(int(std::min(r, 1.0e9)));
}

// `decimals` places, halves away from zero; a negative zero prints without its sign.
TextFunction fixed(int decimals, const char* suffix)
{
    return [decimals, suffix](float v, int)
    {
        const float scale = decimals == 1 ? 10.0f : decimals == 2 ? 100.0f : std::pow(10.0f, float(decimals));
        const float rounded = std::round(v * scale) / scale + 0.0f;
        return juce::String(double(rounded), decimals) + suffix;
    };
}

TextFunction percent()
{
    return [](float v, int) { return roundedText(v * 100.0f) + " %"; };
}

TextFunction textFunction(ValueText text)
{
    switch (text)
    {
    case ValueText::plain2:
        return fixed(2, "");
    case ValueText::hertz2:
        return fixed(2, " Hz");
    case ValueText::seconds2:
        return fixed(2, " s");
    case ValueText::hertz1:
        return fixed(1, " Hz");
    case ValueText::decibels1:
        return fixed(1, " dB");
    case ValueText::percent:
        return percent();
    case ValueText::multiplier:
        return [](float v, int) { return juce::String(double(v), 2) + "x"; };
    case ValueText::semitones:
        return [](float v, int) { return roundedText(v) + " st"; };
    case ValueText::count:
        return [](float v, int) { return roundedText(v); };
    case ValueText::contact:
        return [](float v, int) -> juce::String
        {
            if (v < 0.4f) return "Tasto " + roundedText((0.5f - v) * 200.0f) + " %";
            if (v > 0.6f) return "Ponticello " + roundedText((v - 0.5f) * 200.0f) + " %";
            return "Normal";
        };
    case ValueText::glide:
        return [](float v, int) -> juce::String
        {
            if (v < 0.5f) return "Off";
            return roundedText(v) + " ms";
        };
    case ValueText::choice:
        break;
    }
    return fixed(2, "");
}

// Reads what a player types in the units the value is shown in ("50 %", "442 Hz", "Tasto 40 %", "Off"); a
// bare number counts in those units too. The parameter's range clamps what comes out.
std::function<float(const juce::String&)> valueFunction(ValueText text)
{
    switch (text)
    {
    case ValueText::percent:
        return [](const juce::String& t) { return t.getFloatValue() / 100.0f; };
    case ValueText::contact:
        return [](const juce::String& t)
        {
            const auto s = t.trim();
            const float amount = s.retainCharacters("0123456789.-").getFloatValue() / 200.0f;
            if (s.startsWithIgnoreCase("normal")) return 0.5f;
            if (s.startsWithIgnoreCase("tasto")) return 0.5f - std::abs(amount);
            if (s.startsWithIgnoreCase("pont")) return 0.5f + std::abs(amount);
            return 0.5f + amount; // signed: towards the bridge above 0
        };
    case ValueText::glide:
        return [](const juce::String& t)
        { return t.trim().startsWithIgnoreCase("off") ? 0.0f : t.getFloatValue(); };
    default:
        return [](const juce::String& t) { return t.getFloatValue(); };
    }
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterDef& param)
{
    const juce::ParameterID id{param.id, param.version};
    if (param.isChoice())
    {
        juce::StringArray names;
        for (int i = 0; i < param.choices.count; ++i)
            names.add(param.choices.list[i].name);
        return std::make_unique<juce::AudioParameterChoice>(id, param.name, names, 0);
    }
    return std::make_unique<juce::AudioParameterFloat>(
        id, param.name,
        juce::NormalisableRange<float>(param.minimum, param.maximum, param.interval, param.skew, false),
        param.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction(textFunction(param.text))
            .withValueFromStringFunction(valueFunction(param.text)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OstriaViolinProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const ParameterDef& param : kParameters)
        layout.add(makeParameter(param));
    return layout;
}

} // namespace ostria
