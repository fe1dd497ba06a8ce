#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria::gui
{

// The editor's tooltip window. A tip never lies over a value bubble that is showing: it moves to the
// other side of the bubble, or hides when there is no room there.
// It keeps no timer and no application-wide mouse listener of its own: the editor's display tick calls
// poll(), and the clicks and wheel moves that dismiss a tip come from the parent's controls. (An
// application-wide mouse listener keeps the framework asking the X server for the pointer ten times a
// second, and the window's own timer woke the program eight times a second, both also at rest.)
class Tooltips : public juce::TooltipWindow, private juce::ComponentListener
{
  public:
    // `parent` (which must outlive the window) shows the tips of its controls.
    Tooltips(juce::Component* parent, int millisecondsBeforeTipAppears);
    ~Tooltips() override;

    // Looks at what lies under the pointer: shows, moves or hides the tip as due.
    void poll();

    // Starts watching the bubbles among the window's siblings (call when the parent's children change)
    // and moves the tip clear of them.
    void watchBubbles();
    void keepClearOfBubbles();

    void moved() override { keepClearOfBubbles(); }

  private:
    void componentMovedOrResized(juce::Component&, bool, bool) override { keepClearOfBubbles(); }
    void componentVisibilityChanged(juce::Component&) override { keepClearOfBubbles(); }

    juce::Component* parentListenedTo = nullptr;
    juce::Array<juce::Component::SafePointer<juce::Component>> watched;
    bool adjusting = false;
};

} // namespace ostria::gui
