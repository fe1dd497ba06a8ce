#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria::gui
{

// The editor's tooltip window. A tip never lies over a value bubble that is showing: it moves to the
// other side of the bubble, or hides when there is no room there.
class Tooltips : public juce::TooltipWindow, private juce::ComponentListener
{
  public:
    Tooltips(juce::Component* parent, int millisecondsBeforeTipAppears);
    ~Tooltips() override;

    // Starts watching the bubbles among the window's siblings (call when the parent's children change)
    // and moves the tip clear of them.
    void watchBubbles();
    void keepClearOfBubbles();

    void moved() override { keepClearOfBubbles(); }

  private:
    void componentMovedOrResized(juce::Component&, bool, bool) override { keepClearOfBubbles(); }
    void componentVisibilityChanged(juce::Component&) override { keepClearOfBubbles(); }

    juce::Array<juce::Component::SafePointer<juce::Component>> watched;
    bool adjusting = false;
};

} // namespace ostria::gui
