#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

// Where everything on the editor's face lies, in the content's fixed space 1000 wide: the controls are
// placed, the panels painted and the repaints aimed from these rectangles alone.
namespace ostria::layout
{
using Rect = juce::Rectangle<int>;

inline constexpr int width = 1000, heightWithoutKeyboard = 664, heightWithKeyboard = 760;

// The header.
inline const Rect header{0, 0, width, 60};
inline const Rect wordmarkMaker{34, 9, 140, 13}; // "Q U I L L M E R E"
inline const Rect wordmarkName{34, 23, 140, 27}; // "V I O L I N"
inline const Rect version{190, 2, 140, 60};      // taller than the header: the text centres at y 32
inline const Rect presetPill{340, 13, 320, 34};
inline const Rect presetName{380, 13, 240, 34}; // also the button that opens the preset menu
// The preset menu's chevron, a V drawn corner to corner of this box, inside the preset name's button.
inline const juce::Rectangle<float> presetChevron{599.5f, 28.0f, 9.0f, 4.5f};
inline const Rect previousPreset{346, 16, 28, 28};
inline const Rect nextPreset{626, 16, 28, 28};
inline const Rect allNotesOff{756, 17, 112, 26};
inline const Rect volumeKnob{888, 8, 36, 36};
inline const Rect volumeCaption{868, 42, 76, 12}; // "MASTER", across the volume knob's foot
inline const Rect settingsButton{940, 12, 36, 36};

// The art band under the header, with its three panels; the settings page covers the band.
inline const Rect artBand{0, 60, width, 404};
inline const Rect settingsPage = artBand;
inline const Rect bowingPanel{40, 100, 330, 236};
inline const Rect modControl{386, 100, 124, 236};
inline const Rect stringView{526, 100, 434, 236};

// A panel's spaced-out title across its top, for the panels here and inside the mod control and the
// string view.
inline Rect panelTitle(Rect panel)
{
    return {panel.getX(), panel.getY() + 14, panel.getWidth(), 18};
}

// Inside the bowing panel, top to bottom.
inline const Rect bowingTitle = panelTitle(bowingPanel);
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

// Inside the settings page, in its own coordinates: three columns of rows, each a line with the name
// at its left and a slider's value at its right, the slider under the line or the list beside it.
namespace settings
{
inline int columnWidth(int pageWidth)
{
    return (pageWidth - 80) / 3;
}
inline int columnX(int column, int pageWidth)
{
    return column * (columnWidth(pageWidth) + 10) + 30;
}
inline Rect heading(int column, int pageWidth)
{
    return {columnX(column, pageWidth), 14, columnWidth(pageWidth) - 20, 16};
}
inline Rect headingRule(int column, int pageWidth)
{
    return heading(column, pageWidth).withY(34).withHeight(1);
}
// The line of the row-th row of a column.
inline Rect rowLine(int column, int row, int pageWidth)
{
    return {columnX(column, pageWidth), 44 * row + 48, columnWidth(pageWidth) - 20, 16};
}
inline Rect rowSlider(int column, int row, int pageWidth)
{
    return {columnX(column, pageWidth) - 4, 44 * row + 64, columnWidth(pageWidth) - 12, 20};
}
inline Rect rowChoice(int column, int row, int pageWidth)
{
    const int half = (columnWidth(pageWidth) - 20) / 2;
    return {columnX(column, pageWidth) + half, 44 * row + 46, half, 26};
}
// The standalone's output selector, under the third column's rows.
inline Rect outputSelector(int rowsAbove, int pageWidth)
{
    return {columnX(2, pageWidth), 44 * rowsAbove + 48, columnWidth(pageWidth) - 20, 50};
}
// The tuning row under the second column, with room for a two-line refusal under its line.
inline Rect tuning(int pageWidth)
{
    return {columnX(1, pageWidth), 254, columnWidth(pageWidth) - 20, 52};
}
inline Rect clearTuning(Rect tuningRow)
{
    return {tuningRow.getRight() - 48, tuningRow.getY(), 48, 20};
}
inline Rect loadTuning(Rect tuningRow)
{
    return clearTuning(tuningRow).translated(-62, 0).withWidth(58);
}
// The tuning's word at the line's left, its name right-aligned after it, clear of "Load...".
inline Rect tuningLine(Rect tuningRow)
{
    return tuningRow.withHeight(20).withRight(loadTuning(tuningRow).getX() - 8);
}
inline Rect tuningName(Rect tuningRow)
{
    return tuningLine(tuningRow).withTrimmedLeft(56);
}
inline Rect tuningMessage(Rect tuningRow)
{
    return tuningRow.withTrimmedTop(24);
}
// "Double-click any control to reset it" at the foot of the third column.
inline Rect resetHint(int pageWidth, int pageHeight)
{
    return {columnX(2, pageWidth), pageHeight - 20, columnWidth(pageWidth) - 20, 14};
}
} // namespace settings

// Inside a wheel, in its own coordinates: the well, and under it the wheel's name, then what it sets
// (the bend in semitones, or what the mod wheel drives).
namespace wheel
{
// The well starts at y 2 and leaves 24 pixels under it for the two captions.
inline int wellBottom(int wheelHeight)
{
    return 2 + std::max(std::max(wheelHeight - 2, 0) - 24, 0);
}
inline Rect name(int wellBottom, int wheelWidth)
{
    return {0, wellBottom + 3, wheelWidth, 12};
}
inline Rect setting(int wellBottom, int wheelWidth)
{
    return {0, wellBottom + 14, wheelWidth, 11};
}
// What a change of the setting's text repaints: a little taller than its box, for the glyphs' smoothed
// edges.
inline Rect settingRepaint(int wellBottom, int wheelWidth)
{
    return setting(wellBottom, wheelWidth).expanded(0, 2);
}
} // namespace wheel

// Inside the mod control, in its own coordinates: the switch across its foot, PRESS on the left part of
// this share of its width and the other mode on the rest.
inline Rect modSwitch(int controlWidth, int controlHeight)
{
    return {12, controlHeight - 46, controlWidth - 24, 28};
}
inline constexpr float modSwitchPressShare = 0.44f;

// Inside the string view, in its own coordinates: a round button for each string at the string's
// height, and "Auto" under them; each takes clicks a little beyond what is drawn.
namespace strings
{
using Area = juce::Rectangle<float>;
inline constexpr float buttonReach = 4.0f;
inline Area stringButton(float stringY)
{
    return {17.0f, stringY - 13.0f, 26.0f, 26.0f};
}
inline Area autoButton(float viewHeight)
{
    return {7.0f, viewHeight - 45.0f, 46.0f, 26.0f};
}
} // namespace strings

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
