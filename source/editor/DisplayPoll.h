#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostria::gui
{

// The one 30 Hz tick of everything in the editor that follows values set elsewhere (what the audio
// thread publishes, the preset's changed mark). On screen it rides on the frames of the window that
// shows the editor, which the framework wakes for anyway, so a resting editor adds no wake-up of its
// own; ticks keep an average of 30 a second at any frame rate above it (a tick comes with the first
// frame at or just before it is due), and at lower frame rates every frame ticks. An editor with no
// window of its own to show it (drawn off screen) ticks on a 30 Hz timer instead.
class DisplayPoll : private juce::Timer, private juce::ComponentListener
{
  public:
    static constexpr double tickMs = 1000.0 / 30.0;

    // `owner` must outlive the poll; `onTick` runs on the message thread.
    DisplayPoll(juce::Component& owner, std::function<void()> onTick);
    ~DisplayPoll() override;

    // One frame shown at `nowMs` (milliseconds on any steady clock): runs a tick when one is due and
    // returns whether it did.
    bool frame(double nowMs);

    // Whether the ticks come from a timer (no window shows the owner) rather than the window's frames.
    bool onTimer() const { return isTimerRunning(); }

  private:
    void timerCallback() override;
    void componentParentHierarchyChanged(juce::Component&) override { followWindow(); }
    void followWindow();

    juce::Component& owner;
    std::function<void()> onTick;
    double nextTickMs = 0.0;
    bool started = false;
    juce::VBlankAttachment frames;
};

} // namespace ostria::gui
