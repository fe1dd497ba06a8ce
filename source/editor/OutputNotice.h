#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostria::gui
{

// The line on the main page that says the instrument has no audio output, and opens the settings when
// clicked. It shows only while the device manager it watches has no open device (the standalone with
// no sound card and no JACK server), and goes away by itself once one opens. A server that stops closes
// the device without a word to the manager's listeners: the editor's display tick calls refresh() too.
class OutputNotice : public juce::Button, private juce::ChangeListener
{
  public:
    static constexpr const char* text = "No audio output \xe2\x80\x94 open settings";

    OutputNotice();
    ~OutputNotice() override;

    // The device manager to watch; null (a plug-in) keeps the notice hidden for good.
    void watch(juce::AudioDeviceManager* manager);

    // Whether the notice should show now; `allowed` is false while the page that holds it is covered.
    void refresh();
    void setAllowed(bool allowed);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

  private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { refresh(); }
    bool deviceOpen() const;

    juce::AudioDeviceManager* deviceManager = nullptr;
    bool allowed = true;
};

} // namespace ostria::gui
