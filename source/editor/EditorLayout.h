#pragma once

#include <juce_graphics/juce_graphics.h>

// Where everything on the editor's face lies, in the content's fixed space 1000 wide: the controls are
// placed, the panels painted and the repaints aimed from these rectangles alone.
namespace ostria::layout
{
using Rect = juce::Rectangle<int>;

inline constexpr int width = 1000, heightWithoutKeyboard = 664, heightWithKeyboard = 760;

// The header.
inline const Rect header{0, 0, width, 60};
inline const Rect presetPill{340, 13, 320, 34};
inline const Rect presetName{380, 13, 240, 34}; // also the button that opens the preset menu
inline const Rect previousPreset{346, 16, 28, 28};
inline const Rect nextPreset{626, 16, 28, 28};
inline const Rect allNotesOff{756, 17, 112, 26};
inline const Rect volumeKnob{888, 8, 36, 36};
inline const Rect settingsButton{940, 12, 36, 36};

// The art band under the header, with its three panels; the settings page covers the band.
inline const Rect artBand{0, 60, width, 404};
inline const Rect settingsPage = artBand;
inline const Rect bowingPanel{40, 100, 330, 236};
inline const Rect modControl{386, 100, 124, 236};
inline const Rect stringView{526, 100, 434, 236};

// Inside the bowing panel, top to bottom.
inline const Rect bowingTitle{40, 114, 330, 18};
inline const Rect bowingSlider{58, 138, 294, 32};
inline const Rect bowingEnds{62, 172, 286, 14}; // "CLEAN" at its left, "IMPERFECT" at its right
inline const Rect bowingDivider{62, 198, 286, 1};
inline const Rect bowFollowsTitle{62, 210, 286, 14};
inline const Rect bowControlBox{62, 228, 286, 28};
inline const Rect playTitle{62, 272, 286, 14};
// Arco, Pizzicato, Harmonics.
inline Rect articulationButton(int index)
{
    return {62 + 98 * index, 290, 90, 28};
}

// Notices over the band: the missing output in the free space under the panels; the other-copy
// notice across the band, or with the settings page open in the free part of its middle column.
inline const Rect outputNotice{330, 346, 340, 34};
inline const Rect copyWarningOnMainPage{24, 344, 952, 44};
inline const Rect copyWarningOnSettingsPage{342, 334, 294, 124};

// The row of large knobs, one column each across the whole width.
struct KnobColumn
{
    Rect knob, caption, value, leftEnd, rightEnd, rule;
};
inline KnobColumn knobColumn(int index, int count)
{
    const int step = width / count, x = index * step, half = step / 2;
    return {
        {half - 62 + x, 468, 124, 124}, {x, 616, step, 22}, {x, 638, step, 16}, {x + 24, 592, half - 24, 16},
        {x + half, 592, half - 24, 16}, {x, 494, 1, 150}};
}
// What a knob's turn redraws: every column's caption and value.
inline const Rect knobTexts{0, 614, width, 60};

// The keyboard row, shown below the face on request.
inline const Rect keyboardButton{6, 624, 40, 30};
inline const Rect pitchWheel{20, 668, 48, 78};
inline const Rect modulationWheel{68, 668, 48, 78};
inline const Rect keyboard{124, 668, 846, 78};
inline constexpr float keyWidth = 18.8f;
// The computer keyboard's help line, under the on-screen keyboard in the standalone.
inline const Rect helpLine{0, 745, width, 14};

} // namespace ostria::layout
