// Skeleton: replaced by the full processor.
#include "OstriaViolinProcessor.h"

namespace ostria
{
OstriaViolinProcessor::OstriaViolinProcessor(juce::File presetFolder)
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree(*this, nullptr, "QuillmereViolin", createLayout()), presetLibrary(std::move(presetFolder))
{
    loadPresets();
    modWheelValue = parameterTree.getRawParameterValue("mod_wheel");
    pitchBendValue = parameterTree.getRawParameterValue("pitch_bend");
    for (auto* param : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(param))
            if (withId->paramID != "mod_wheel" && withId->paramID != "pitch_bend")
                parameterTree.addParameterListener(withId->paramID, this);
    applyStartupPreset();
}
OstriaViolinProcessor::~OstriaViolinProcessor()
{
    cancelPendingUpdate();
    for (auto* param : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(param))
            if (withId->paramID != "mod_wheel" && withId->paramID != "pitch_bend")
                parameterTree.removeParameterListener(withId->paramID, this);
}
juce::File OstriaViolinProcessor::defaultPresetFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Audio/Presets/Quillmere Audio/Quillmere Violin");
}
juce::AudioProcessorValueTreeState::ParameterLayout OstriaViolinProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"volume", 1}, "Volume",
                                                           juce::NormalisableRange<float>(-24, 12, 0.1f), 0.0f));
    return layout;
}
const juce::String OstriaViolinProcessor::getName() const { return "Quillmere Violin"; }
void OstriaViolinProcessor::prepareToPlay(double sampleRate, int) { engine = ViolinEngine::create(sampleRate); }
void OstriaViolinProcessor::releaseResources() {}
void OstriaViolinProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
    if (engine && buffer.getNumChannels() >= 2)
        engine->renderRange(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples());
}
double OstriaViolinProcessor::getTailLengthSeconds() const { return 4.0; }
bool OstriaViolinProcessor::acceptsMidi() const { return true; }
bool OstriaViolinProcessor::producesMidi() const { return false; }
bool OstriaViolinProcessor::supportsMPE() const { return true; }
bool OstriaViolinProcessor::isMidiEffect() const { return false; }
void OstriaViolinProcessor::reset()
{
    if (engine)
        engine->reset();
}
juce::AudioProcessorEditor* OstriaViolinProcessor::createEditor() { return new juce::GenericAudioProcessorEditor(*this); }
bool OstriaViolinProcessor::hasEditor() const { return true; }
int OstriaViolinProcessor::getNumPrograms() { return 1; }
int OstriaViolinProcessor::getCurrentProgram() { return 0; }
void OstriaViolinProcessor::setCurrentProgram(int) {}
const juce::String OstriaViolinProcessor::getProgramName(int) { return {}; }
void OstriaViolinProcessor::changeProgramName(int, const juce::String&) {}
bool OstriaViolinProcessor::isBusesLayoutSupported(const BusesLayout&) const { return true; }
void OstriaViolinProcessor::readEngineParams(EngineParams&) const {}
void OstriaViolinProcessor::pushKeyboardNote(int, float) {}
void OstriaViolinProcessor::handleMidi(const juce::MidiMessage&) {}
void OstriaViolinProcessor::renderRange(float*, float*, int) {}
} // namespace ostria

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ostria::OstriaViolinProcessor(); }
