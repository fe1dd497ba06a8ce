#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria::gui
{

// The frame rate taken for a display that reports none (a virtual X server, some remote desktops): the
// framework would otherwise wake every window 100 times a second for its frames, nothing moving or not.
constexpr double assumedFrameRateHz = 60.0;

// Gives every display without a refresh rate the assumed one. Windows made afterwards run their frames
// at it; displays that report a rate keep theirs.
inline void assumeFrameRateWhereUnknown(juce::Displays& displays)
{
    for (auto& display : displays.displays)
        if (juce::roundToInt(display.verticalFrequencyHz.value_or(0.0)) == 0)
            display.verticalFrequencyHz = assumedFrameRateHz;
}

} // namespace ostria::gui
