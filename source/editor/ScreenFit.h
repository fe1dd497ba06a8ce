#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ostria::gui
{

// The largest scale, at most `wanted`, at which a face of logicalSize (its 1:1 size) together with the
// decoration around it (a window's title bar and frame) fits into area, aspect kept; never below a tenth.
float scaleToFit(juce::Rectangle<int> area, juce::Point<int> logicalSize, juce::BorderSize<int> decoration,
                 float wanted);

// A window's bounds (decoration included) for the face at scaleToFit's scale: at `topLeft` when given,
// moved as little as needed to lie wholly inside the area; centred in it otherwise.
juce::Rectangle<int> fitWindow(juce::Rectangle<int> area, juce::Point<int> logicalSize,
                               juce::BorderSize<int> decoration, float wantedScale,
                               std::optional<juce::Point<int>> topLeft);

} // namespace ostria::gui
