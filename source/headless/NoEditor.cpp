// Linked into the programs that run the processor without a face (the renderer, the torture and
// real-time checks, the fuzz targets, the benchmarks and the processor's tests): none of them asks for
// the editor, and none of them links the editor's code.
#include "EditorFactory.h"

namespace ostria
{

juce::AudioProcessorEditor* createViolinEditor(OstriaViolinProcessor&)
{
    return nullptr;
}

} // namespace ostria
