#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostria
{
class OstriaViolinProcessor;

// The processor's editor, made by the editor's code (OstriaViolinEditor.cpp): the processor asks for it
// through this one function and includes nothing of the editor.
juce::AudioProcessorEditor* createViolinEditor(OstriaViolinProcessor& processor);

} // namespace ostria
