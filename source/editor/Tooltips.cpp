/*
 * Keeps the tooltip window from lying over any visible value bubble among its parent's children,
 * and runs the base window's timer callback by hand. The constructor stops the base's timer and
 * application-wide mouse listener and listens to the parent's mouse events instead, while poll()
 * drives the tip. watchBubbles() registers the window as a listener on each bubble child. A
 * watched bubble's move, resize or visibility change, or the window's own move, leads to
 * keepClearOfBubbles(). That method tries the tip just below, then just above, an overlapping
 * bubble, and hides it when neither fits.
 */
#include "Tooltips.h"

namespace ostria::gui
{
namespace
{
// Bounds of each visible child of the parent that is a BubbleComponent, in the parent's
// coordinates, the same space as this window's own bounds.
juce::Array<juce::Rectangle<int>> visibleBubbles(const juce::Component& parent)
{
    juce::Array<juce::Rectangle<int>> areas;
    for (auto* child : parent.getChildren())
        if (child->isVisible() && dynamic_cast<juce::BubbleComponent*>(child) != nullptr)
            areas.add(child->getBounds());
    return areas;
}

// True when r overlaps none of the areas; an empty list gives true.
bool clearOf(juce::Rectangle<int> r, const juce::Array<juce::Rectangle<int>>& areas)
{
    for (const auto& a : areas)
        if (a.intersects(r)) return false;
    return true;
}
} // namespace

Tooltips::Tooltips(juce::Component* parent, int delay)
    : juce::TooltipWindow(parent, delay), parentListenedTo(parent)
{
    // The look draws a rounded tip: what lies behind shows at its corners.
    setOpaque(false);
    // The framework's window starts both; its timer is a private base.
    ((juce::Timer&)*this).stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    // Nested events included, so a click or wheel move on any control inside the parent still
    // reaches the window and can dismiss a tip.
    if (parentListenedTo != nullptr) parentListenedTo->addMouseListener(this, true);
}

Tooltips::~Tooltips()
{
    if (parentListenedTo != nullptr) parentListenedTo->removeMouseListener(this);
    for (auto& c : watched)
        if (c != nullptr) c->removeComponentListener(this);
}

void Tooltips::poll()
{
    ((juce::Timer&)*this).timerCallback();
}

void Tooltips::watchBubbles()
{
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (dynamic_cast<juce::BubbleComponent*>(child) != nullptr && !watched.contains(child))
            {
                child->addComponentListener(this);
                watched.add(child);
            }
    // A watched bubble that was deleted leaves a null SafePointer; dropping these keeps the list
    // to live bubbles only.
    watched.removeIf([](const auto& c) { return c == nullptr; });
    keepClearOfBubbles();
}

void Tooltips::keepClearOfBubbles()
{
    auto* parent = getParentComponent();
    // setBounds below calls moved(), which calls back here; the adjusting flag ends that nesting
    // after one level.
    if (adjusting || parent == nullptr || !isVisible()) return;
    const auto bubbles = visibleBubbles(*parent);
    const auto here = getBounds();
    if (clearOf(here, bubbles)) return;

    const juce::ScopedValueSetter<bool> guard(adjusting, true);
    const auto room = parent->getLocalBounds();
    // Example: a bubble spanning y 100 to 130 and a 30-pixel tip at y 110 give candidates at y 134
    // and at y 66 (bottom 96). The first one inside the parent and clear of every bubble is taken.
    for (const auto& b : bubbles)
        if (b.intersects(here))
            for (const auto candidate : {here.withY(b.getBottom() + 4), here.withBottomY(b.getY() - 4)})
                if (room.contains(candidate) && clearOf(candidate, bubbles))
                {
                    setBounds(candidate);
                    return;
                }
    // Reached when no candidate, for any overlapping bubble, fits the parent and clears all
    // bubbles.
    hideTip();
}

} // namespace ostria::gui
