#include "OstriaViolinProcessor.h"
#include "EditorFactory.h"
#include "ParameterIds.h"

namespace ostria
{
OstriaViolinProcessor::OstriaViolinProcessor(juce::File presetFolder)
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree(*this, nullptr, "QuillmereViolin", createLayout()), presetLibrary(std::move(presetFolder))
{
    for (const auto& def : kParameters)
    {
        rawValues[size_t(def.index)] = parameterTree.getRawParameterValue(def.id);
        jassert(rawValues[size_t(def.index)] != nullptr);
        lastFiniteValues[size_t(def.index)] = def.defaultValue;
    }
    loadPresets();
    for (auto* param : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(param))
            if (!isPerformanceControl(withId->paramID.toRawUTF8()))
                parameterTree.addParameterListener(withId->paramID, this);
    applyStartupPreset();
}

OstriaViolinProcessor::~OstriaViolinProcessor()
{
    for (auto* param : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(param))
            if (!isPerformanceControl(withId->paramID.toRawUTF8()))
                parameterTree.removeParameterListener(withId->paramID, this);
}

juce::File OstriaViolinProcessor::defaultPresetFolder()
{
    return userPresetFolder();
}

const juce::String OstriaViolinProcessor::getName() const
{
    return "Quillmere Violin";
}
double OstriaViolinProcessor::getTailLengthSeconds() const
{
    return 4.0;
}
bool OstriaViolinProcessor::acceptsMidi() const
{
    return true;
}
bool OstriaViolinProcessor::producesMidi() const
{
    return false;
}
bool OstriaViolinProcessor::supportsMPE() const
{
    return true;
}
bool OstriaViolinProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* OstriaViolinProcessor::createEditor()
{
    return createViolinEditor(*this);
}
bool OstriaViolinProcessor::hasEditor() const
{
    return true;
}

// The presets are the host's programs. Hosts ask for names from any thread, so the list is fixed when
// the processor is made; with no preset at all there is the one unnamed program hosts expect.
int OstriaViolinProcessor::getNumPrograms()
{
    return juce::jmax(1, int(hostProgramIds.size()));
}
int OstriaViolinProcessor::getCurrentProgram()
{
    const std::string current = currentPresetId;
    for (size_t i = 0; i < hostProgramIds.size(); ++i)
        if (hostProgramIds[i] == current) return int(i);
    return 0;
}
void OstriaViolinProcessor::setCurrentProgram(int index)
{
    // As choosing the preset in the menu; a preset gone since is no program any more.
    if (index < 0 || size_t(index) >= hostProgramIds.size()) return;
    if (const auto* preset = presetLibrary.findPreset(hostProgramIds[size_t(index)])) applyPreset(*preset);
}
const juce::String OstriaViolinProcessor::getProgramName(int index)
{
    if (index < 0 || size_t(index) >= hostProgramIds.size()) return {};
    const auto& id = hostProgramIds[size_t(index)];
    const auto name = id.substr(id.find('/') + 1);
    return juce::String::fromUTF8(name.data(), int(name.size()));
}
// Renaming happens in the instrument's own menu, where the file is written.
void OstriaViolinProcessor::changeProgramName(int, const juce::String&) {}

bool OstriaViolinProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (!layouts.inputBuses.isEmpty() && !layouts.getMainInputChannelSet().isDisabled()) return false;
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

} // namespace ostria

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ostria::OstriaViolinProcessor();
}
