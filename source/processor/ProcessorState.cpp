// Saving and restoring the processor's whole state as one blob.
#include "OstriaViolinProcessor.h"

#include "InputGuards.h"
#include "ParameterIds.h"

#include <cmath>

namespace ostria
{
namespace
{
constexpr const char* kTuningTag = "TUNING";

// Number attributes are read by the framework's text-to-number conversion. Text it cannot read safely
// makes the state unusable; text that reads as not-a-number is stored as 0, the value the framework
// gives any other text that is no number.
bool prepareNumber(juce::ValueTree& tree, const juce::Identifier& name)
{
    const auto value = tree.getProperty(name);
    if (!value.isString()) return true;
    const auto text = value.toString();
    if (!isSafeNumberText({text.toRawUTF8(), text.getNumBytesAsUTF8()})) return false;
    if (std::isnan(text.getDoubleValue())) tree.setProperty(name, 0.0, nullptr);
    return true;
}

bool prepareNumbers(juce::ValueTree& state)
{
    if (!prepareNumber(state, "uiScale")) return false;
    for (auto child : state)
        if (!prepareNumber(child, "value")) return false;
    return true;
}

void keepMissingParameters(juce::ValueTree& state,
                           const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // The tree would give a parameter without a child its default; a state that does not mention a
    // parameter leaves it as it is instead.
    for (auto* base : parameters)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(base);
        if (param == nullptr || state.getChildWithProperty("id", param->getParameterID()).isValid()) continue;
        juce::ValueTree child("PARAM");
        child.setProperty("id", param->getParameterID(), nullptr);
        child.setProperty("value", param->convertFrom0to1(param->getValue()), nullptr);
        state.appendChild(child, nullptr);
    }
}
} // namespace

void OstriaViolinProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameterTree.copyState();
    state.setProperty("uiScale", double(uiScale.load()), nullptr);
    state.setProperty("showKeys", showKeys.load(), nullptr);
    const std::string presetIdText = currentPresetId;
    state.setProperty("preset", juce::String::fromUTF8(presetIdText.data(), int(presetIdText.size())),
                      nullptr);
    state.setProperty("presetDirty", presetDirty.load(), nullptr);
    // The tuning as the files' text, in a child that builds without tunings do not read.
    if (const auto saved = tuning.saved(); saved.active)
    {
        juce::ValueTree child(kTuningTag);
        child.setProperty("name", juce::String::fromUTF8(saved.name.data(), int(saved.name.size())), nullptr);
        child.setProperty("scl", juce::String::fromUTF8(saved.files.scl.data(), int(saved.files.scl.size())),
                          nullptr);
        child.setProperty("kbm", juce::String::fromUTF8(saved.files.kbm.data(), int(saved.files.kbm.size())),
                          nullptr);
        state.appendChild(child, nullptr);
    }
    if (const auto xml = state.createXml()) copyXmlToBinary(*xml, destData);
}

void OstriaViolinProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

bool OstriaViolinProcessor::restoreState(const void* data, int sizeInBytes)
{
    const auto xml = parseXmlBlob(data, sizeInBytes);
    // Tag names are case-sensitive, like the tree's type (the framework's hasTagName is not).
    if (xml == nullptr || xml->getTagName() != parameterTree.state.getType().toString()) return false;
    auto state = juce::ValueTree::fromXml(*xml);
    if (!state.isValid() || !prepareNumbers(state)) return false;
    const auto tuningChild = state.getChildWithName(kTuningTag);
    state.removeChild(tuningChild, nullptr);

    const auto scale = float(double(state.getProperty("uiScale", 0.8)));
    uiScale = juce::jlimit(0.75f, 2.0f, scale);
    showKeys = bool(state.getProperty("showKeys", true));

    applyingPreset = true;
    // A state saved before a parameter was added gives it its default instead of whatever the instrument
    // held; states carry no version, so a later parameter missing from the state counts as such.
    for (const auto& def : kParameters)
        if (def.version > kFirstRelease && !state.getChildWithProperty("id", def.id).isValid())
            if (auto* param = parameterTree.getParameter(def.id))
                param->setValueNotifyingHost(param->getDefaultValue());
    keepMissingParameters(state, getParameters());
    parameterTree.replaceState(state);
    applyingPreset = false;

    currentPresetId = state.getProperty("preset", juce::String()).toString().toStdString();
    presetDirty = bool(state.getProperty("presetDirty", false));
    // A state without a tuning (or with one that cannot be read) plays equal temperament.
    const auto text = [&tuningChild](const char* name)
    { return tuningChild.getProperty(name, juce::String()).toString().toStdString(); };
    if (!tuningChild.isValid() || !tuning.load({text("scl"), text("kbm")}, text("name")).empty())
        tuning.clear();
    // Hosts may restore a state from any thread; the editor hears of it on the message thread.
    presetChangePending.store(true);
    return true;
}

} // namespace ostria
