// Placeholder: saving and restoring the processor state.
#include "OstriaViolinProcessor.h"

namespace ostria
{
void OstriaViolinProcessor::getStateInformation(juce::MemoryBlock&) {}
void OstriaViolinProcessor::setStateInformation(const void*, int) {}
} // namespace ostria
