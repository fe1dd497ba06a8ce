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

juce::NormalisableRange<float> range(float minimum, float maximum, float interval, float skew = 1.0f)
{
    return juce::NormalisableRange<float>(minimum, maximum, interval, skew, false);
}

std::unique_ptr<juce::AudioParameterFloat> floatParam(ParamIndex index, const char* name,
                                                      juce::NormalisableRange<float> r, float defaultValue,
                                                      TextFunction text)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{kParamIds[index], 1}, name, r, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction(std::move(text)));
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam(ParamIndex index, const char* name,
                                                        const juce::StringArray& items)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{kParamIds[index], 1}, name, items,
                                                        0);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OstriaViolinProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add(floatParam(pTone, "Bow Weight", range(-1.0f, 1.0f, 0.01f), 0.0f, fixed(2, "")));
    // 0 over the fingerboard, 1 at the bridge; the middle fifth is the normal place.
    layout.add(floatParam(pContact, "Contact", range(0.0f, 1.0f, 0.01f), 0.5f,
                          [](float v, int) -> juce::String
                          {
                              if (v < 0.4f) return "Tasto " + roundedText((0.5f - v) * 200.0f) + " %";
                              if (v > 0.6f) return "Ponticello " + roundedText((v - 0.5f) * 200.0f) + " %";
                              return "Normal";
                          }));
    // Skew puts 60 ms at the middle of the travel.
    layout.add(floatParam(pGlide, "Glide", range(0.0f, 600.0f, 1.0f, 0.30102998f), 60.0f,
                          [](float v, int) -> juce::String
                          {
                              if (v < 0.5f) return "Off";
                              return roundedText(v) + " ms";
                          }));
    layout.add(floatParam(pReverb, "Reverb", range(0.0f, 1.0f, 0.01f), 0.2f, percent()));
    layout.add(floatParam(pVibrato, "Vibrato", range(0.0f, 1.0f, 0.01f), 0.35f, percent()));
    layout.add(floatParam(pVibRate, "Vibrato Rate", range(3.0f, 8.0f, 0.01f), 5.8f, fixed(2, " Hz")));
    layout.add(floatParam(pVibDelay, "Vibrato Delay", range(0.0f, 2.0f, 0.01f), 0.35f, fixed(2, " s")));
    layout.add(floatParam(pSympathy, "Resonance", range(0.0f, 1.0f, 0.01f), 1.0f, percent()));
    // Time multipliers; the skew puts 1.0 at the middle of the travel.
    layout.add(floatParam(pAttack, "Attack", range(0.25f, 4.0f, 0.01f, 0.4306765f), 1.0f,
                          [](float v, int) { return juce::String(double(v), 2) + "x"; }));
    layout.add(floatParam(pRelease, "Release", range(0.25f, 4.0f, 0.01f, 0.4306765f), 1.0f,
                          [](float v, int) { return juce::String(double(v), 2) + "x"; }));
    layout.add(floatParam(pVelCurve, "Velocity Curve", range(-1.0f, 1.0f, 0.01f), 0.0f, fixed(2, "")));
    layout.add(floatParam(pBendRange, "Bend Range", range(0.0f, 12.0f, 1.0f), 2.0f,
                          [](float v, int) { return roundedText(v) + " st"; }));
    layout.add(floatParam(pMpeBendRange, "MPE Bend", range(1.0f, 96.0f, 1.0f), 48.0f,
                          [](float v, int) { return roundedText(v) + " st"; }));
    layout.add(floatParam(pA4, "A4 Tuning", range(415.0f, 466.0f, 0.1f), 440.0f, fixed(1, " Hz")));
    layout.add(floatParam(pVolume, "Volume", range(-24.0f, 12.0f, 0.1f), 0.0f, fixed(1, " dB")));
    layout.add(floatParam(pRoom, "Room Size", range(0.0f, 1.0f, 0.01f), 0.5f, percent()));
    layout.add(floatParam(pEqLow, "Bass EQ", range(-12.0f, 12.0f, 0.1f), 0.0f, fixed(1, " dB")));
    layout.add(floatParam(pEqHigh, "Treble EQ", range(-12.0f, 12.0f, 0.1f), 0.0f, fixed(1, " dB")));
    layout.add(choiceParam(pMidiMode, "MIDI Mode", {"MPE", "Standard"}));
    layout.add(choiceParam(pBowControl, "Bow Control",
                           {"MPE Pressure", "Velocity", "Mod Wheel", "Breath (CC2)", "Expression (CC11)",
                            "Aftertouch", "Mod Wheel Pressure"}));
    layout.add(choiceParam(pString, "String", {"Auto", "Sul G", "Sul D", "Sul A", "Sul E"}));
    layout.add(choiceParam(pArticulation, "Articulation", {"Arco", "Pizzicato", "Harmonics"}));
    layout.add(choiceParam(pBalance, "String Balance", {"Off", "On"}));
    layout.add(floatParam(pBowing, "Bowing", range(0.0f, 1.0f, 0.01f), 0.0f, percent()));
    layout.add(floatParam(pGrit, "Bow Grit", range(0.0f, 1.0f, 0.01f), 0.5f, percent()));
    layout.add(floatParam(pPlayers, "Players", range(1.0f, 8.0f, 1.0f), 1.0f,
                          [](float v, int) { return roundedText(v); }));
    layout.add(floatParam(pSpread, "Spread", range(0.0f, 1.0f, 0.01f), 0.5f, percent()));
    // The wheels are continuous: interval 0.
    layout.add(floatParam(pModWheel, "Mod Wheel", range(0.0f, 1.0f, 0.0f), 0.0f, percent()));
    layout.add(floatParam(pPitchBend, "Pitch Bend", range(-1.0f, 1.0f, 0.0f), 0.0f,
                          [](float v, int) { return roundedText(v * 100.0f) + " %"; }));
    layout.add(choiceParam(pWoodTone, "Body", {"Smooth", "Wood", "Wood + Bow Drift"}));
    layout.add(choiceParam(pToneTest, "Strings", {"Bright", "Mellow", "Steel"}));

    return layout;
}

} // namespace ostria
