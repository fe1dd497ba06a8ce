// Placeholder: applying and stepping presets, and the changed mark.
#include "OstriaViolinProcessor.h"

namespace ostria
{
void OstriaViolinProcessor::loadPresets() {}
void OstriaViolinProcessor::applyStartupPreset() {}
void OstriaViolinProcessor::applyPreset(const Preset&) {}
void OstriaViolinProcessor::stepPreset(int) {}
void OstriaViolinProcessor::parameterChanged(const juce::String&, float) {}
void OstriaViolinProcessor::handleAsyncUpdate() {}
} // namespace ostria
