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

} // namespace ostria

// The framework's application main creates the program's application object through this.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ostria::ViolinStandaloneApp();
}
