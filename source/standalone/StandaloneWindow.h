#pragma once

#include "StandaloneJuce.h"

#include <memory>

namespace ostria::gui
{

// The main window: the processor's editor under a title bar with the framework's "Options" menu
// (audio/MIDI settings, state files, reset). It owns the holder it is given. This framework
// version's own standalone window can only build a holder itself, which would build and show the
// editor before the application could connect the processor to the device manager; this window does
// what that one does with a holder made beforehand.
class StandaloneWindow : public juce::DocumentWindow, private juce::Button::Listener
{
  public:
    StandaloneWindow(const juce::String& title, juce::Colour backgroundColour,
                     std::unique_ptr<juce::StandalonePluginHolder> holder);
    ~StandaloneWindow() override;

    juce::StandalonePluginHolder* getPluginHolder() const noexcept { return pluginHolder.get(); }
    juce::AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }

    // Deletes the processor and its stored state and creates a new one with a new editor.
    void resetToDefaultState();

    // Goes through the application's quit path, so the state is saved exactly as on a system quit.
    void closeButtonPressed() override;

    void resized() override;
    void moved() override;

    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;

  private:
    class Content;
    struct Constrainer : juce::ComponentBoundsConstrainer
    {
        void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                         const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                         bool stretchingBottom, bool stretchingRight) override;
        Content* content = nullptr;
    };

    void updateContent();
    void buttonClicked(juce::Button*) override;
    void handleMenuResult(int result);
    void saveStateAs();
    void loadState();
    std::unique_ptr<juce::FileChooser> stateChooser;

    juce::TextButton optionsButton{"Options"};
    Constrainer constrainer;
    juce::Rectangle<int> shownOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};

} // namespace ostria::gui
