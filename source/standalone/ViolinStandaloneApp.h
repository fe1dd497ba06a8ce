#pragma once

#include "StandaloneAppShell.h"

namespace ostria
{

// The program's application: the shell, with each new processor connected to the standalone's audio
// device manager and settings dialog so that its editor can offer output selection.
class ViolinStandaloneApp : public gui::StandaloneAppShell
{
  public:
    void processorCreated(juce::StandalonePluginHolder& holder) override;
    bool acceptsSavedState(juce::AudioProcessor& processor, const juce::MemoryBlock& state) override;
};

} // namespace ostria
