/*
 * Works out the scale and the window bounds at which a face of fixed logical size, plus its window
 * decoration, fits into a screen area.
 */
#include "ScreenFit.h"

#include <algorithm>

namespace ostria::gui
{

float scaleToFit(juce::Rectangle<int> area, juce::Point<int> logicalSize, juce::BorderSize<int> decoration,
                 float wanted)
{
    // With no positive logical size there is no ratio to take, so the division below is skipped
    // and `wanted` is returned unchanged.
    if (logicalSize.x <= 0 || logicalSize.y <= 0) return wanted;
    const auto room = decoration.subtractedFrom(area);
    // Example: an area of 1000x700, no decoration and a face of 800x600 give 1.25 and 1.167, so
    // fits is 1.167. A wanted scale of 1.0 then returns 1.0.
    const float fits = std::min(float(room.getWidth()) / float(logicalSize.x),
                                float(room.getHeight()) / float(logicalSize.y));
    // The 0.1 floor holds even when the decoration leaves zero or negative room.
    return std::min(wanted, std::max(fits, 0.1f));
}

juce::Rectangle<int> fitWindow(juce::Rectangle<int> area, juce::Point<int> logicalSize,
                               juce::BorderSize<int> decoration, float wantedScale,
                               std::optional<juce::Point<int>> topLeft)
{
    const float scale = scaleToFit(area, logicalSize, decoration, wantedScale);
    // The + 0.5 rounds the scaled size to the nearest pixel.
    const int w = int(float(logicalSize.x) * scale + 0.5f) + decoration.getLeftAndRight();
    const int h = int(float(logicalSize.y) * scale + 0.5f) + decoration.getTopAndBottom();
    if (!topLeft) return juce::Rectangle<int>(w, h).withCentre(area.getCentre()).constrainedWithin(area);
    // The max keeps the upper limit at least the area's left edge, so a window wider than the area
    // is pinned to that edge.
    const int x = juce::jlimit(area.getX(), std::max(area.getX(), area.getRight() - w), topLeft->x);
    const int y = juce::jlimit(area.getY(), std::max(area.getY(), area.getBottom() - h), topLeft->y);
    return {x, y, w, h};
}

} // namespace ostria::gui
