#include "ViolinStandaloneApp.h"

#include "OstriaViolinProcessor.h"
#include "StandaloneHolder.h"

namespace ostria
{

void ViolinStandaloneApp::processorCreated(juce::StandalonePluginHolder& holder)
{
    if (auto* violin = dynamic_cast<OstriaViolinProcessor*>(holder.processor.get()))
        gui::attachStandaloneAudio(holder, violin->deviceManager, violin->showAudioSettings);
}

// Restoring again what the holder has already restored changes nothing; it is the processor's own
// answer whether the saved state was usable.
bool ViolinStandaloneApp::acceptsSavedState(juce::AudioProcessor& processor, const juce::MemoryBlock& state)
{
    auto* violin = dynamic_cast<OstriaViolinProcessor*>(&processor);
    return violin == nullptr || violin->restoreState(state.getData(), static_cast<int>(state.getSize()));
}

} // namespace ostria

// The framework's application main creates the program's application object through this.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ostria::ViolinStandaloneApp();
}
