#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour of the editor, named for what it does: dark warm browns with an amber accent and cream
// text. A see-through variant is the base colour with another alpha byte, so each hue is written once;
// the alpha bytes are the exact ones the face has always been drawn with.
namespace ostria::gui::colours
{

// The colour rgb with the alpha byte a (0 clear, 0xff opaque).
constexpr juce::uint32 withAlphaByte(juce::uint32 rgb, juce::uint32 a)
{
    return (a << 24) | (rgb & 0x00ffffffu);
}

inline constexpr juce::uint32 clear = 0x00000000;
// What cannot be chosen now (a menu item that is off) keeps its colour at this alpha byte.
inline constexpr juce::uint32 disabledAlpha = 0x66;

// Surfaces, darkest first.
inline constexpr juce::uint32 background = 0xff17110d; // the window behind everything
inline constexpr juce::uint32 field = 0xff221913;      // the bow-control box and the menus it opens
inline constexpr juce::uint32 menu = 0xff1f1a16;       // the pop-up menus' own background
inline constexpr juce::uint32 bubble = 0xff362d28;     // value bubbles, tips, dialogs, typed values
inline constexpr juce::uint32 headerTop = 0xff221a14;
inline constexpr juce::uint32 headerBottom = 0xff15100c;
inline constexpr juce::uint32 raisedNotice = 0xff241a13; // a notice under the pointer
// The art band fades into the background from the left and at its foot.
inline constexpr juce::uint32 artVeilLeft = withAlphaByte(background, 0xf2);
inline constexpr juce::uint32 artVeilRight = withAlphaByte(background, 0x80);
inline constexpr juce::uint32 artFootTop = withAlphaByte(background, 0x00);
inline constexpr juce::uint32 settingsVeil = withAlphaByte(background, 0xf0);
inline constexpr juce::uint32 noticeFill = withAlphaByte(background, 0xeb);
inline constexpr juce::uint32 noticeFillHover = withAlphaByte(raisedNotice, 0xf2);
inline constexpr juce::uint32 outOfRangeWhiteKey = withAlphaByte(background, 0xb8);
inline constexpr juce::uint32 outOfRangeBlackKey = 0x993a3632;

// Shade: black laid over the art band and the controls.
inline constexpr juce::uint32 shadeColour = 0xff000000;
inline constexpr juce::uint32 panelShade = withAlphaByte(shadeColour, 0x52);
inline constexpr juce::uint32 pillShade = withAlphaByte(shadeColour, 0x4c);
inline constexpr juce::uint32 pillShadeHover = withAlphaByte(shadeColour, 0x73);
inline constexpr juce::uint32 trough = withAlphaByte(shadeColour, 0x73);
inline constexpr juce::uint32 ringShade = withAlphaByte(shadeColour, 0x59);
inline constexpr juce::uint32 thumbShadow = withAlphaByte(shadeColour, 0x80);
inline constexpr juce::uint32 knobShadow = withAlphaByte(shadeColour, 0x8c);
inline constexpr juce::uint32 faceRim = 0x0fffffff;

// The amber accent: a value, a choice that is on, the edges of what floats.
inline constexpr juce::uint32 accent = 0xffd8a660;
inline constexpr juce::uint32 accentText = withAlphaByte(accent, 0xd9);     // values, headings
inline constexpr juce::uint32 accentStrong = withAlphaByte(accent, 0xcc);   // section names, switch edge
inline constexpr juce::uint32 accentNotice = withAlphaByte(accent, 0x99);   // the other-copy notice's edge
inline constexpr juce::uint32 accentEdge = withAlphaByte(accent, 0x80);     // bubbles, tips, dialogs
inline constexpr juce::uint32 accentFill = withAlphaByte(accent, 0x73);     // the mod wheel's edge and fill
inline constexpr juce::uint32 accentMenuEdge = withAlphaByte(accent, 0x66); // menus; typed-text selection
inline constexpr juce::uint32 accentOutline = withAlphaByte(accent, 0x59);  // a control that is off
inline constexpr juce::uint32 accentFaint = withAlphaByte(accent, 0x4c);    // the preset pill, key switches
inline constexpr juce::uint32 accentWash = withAlphaByte(accent, 0x40);     // a chosen string, a hovered key
inline constexpr juce::uint32 accentPillOn = withAlphaByte(accent, 0x3d);
inline constexpr juce::uint32 accentPanelEdge = withAlphaByte(accent, 0x38); // panels; a highlighted item
inline constexpr juce::uint32 accentRule = withAlphaByte(accent, 0x33);
inline constexpr juce::uint32 accentSeparator = withAlphaByte(accent, 0x2e);
inline constexpr juce::uint32 accentDivider = withAlphaByte(accent, 0x26);
inline constexpr juce::uint32 accentColumnRule = withAlphaByte(accent, 0x1f);
inline constexpr juce::uint32 accentGlow = withAlphaByte(accent, 0x1a);
inline constexpr juce::uint32 accentDisabled = withAlphaByte(accent, disabledAlpha);

// Text and marks.
inline constexpr juce::uint32 text = 0xffe9dcc8;                       // cream
inline constexpr juce::uint32 textLabel = withAlphaByte(text, 0xe6);   // the settings' labels
inline constexpr juce::uint32 textCaption = withAlphaByte(text, 0xe0); // panel and knob captions
inline constexpr juce::uint32 iconHover = withAlphaByte(text, 0xbf);   // header icons under the pointer
inline constexpr juce::uint32 iconIdle = withAlphaByte(text, 0x73);
inline constexpr juce::uint32 textDisabled = withAlphaByte(text, disabledAlpha);
inline constexpr juce::uint32 textOnAccent = 0xfff4e6cf; // the label of a chosen pill
inline constexpr juce::uint32 textSwitchOn = 0xffffecc8;
inline constexpr juce::uint32 textDim = 0xff9c8a74;                       // labels, end words, hints
inline constexpr juce::uint32 textDimSoft = withAlphaByte(textDim, 0xcc); // the help line, wheel ticks
inline constexpr juce::uint32 textFaint = withAlphaByte(textDim, 0x8c);   // the version
inline constexpr juce::uint32 sliderTicks = withAlphaByte(textDim, 0x80);
inline constexpr juce::uint32 dialTicks = withAlphaByte(textDim, 0x73); // also the pitch wheel's edge
inline constexpr juce::uint32 textError = 0xffe07a5f;
inline constexpr juce::uint32 track = 0xff5b5450; // the unfilled part of a slider or dial

// The header's crimson stripe, also the mark of a held key.
inline constexpr juce::uint32 crimson = 0xff8e2a35;
inline constexpr juce::uint32 heldKey = withAlphaByte(crimson, 0xcc);

// Dials and slider thumbs: turned dark wood, lit from the top left.
inline constexpr juce::uint32 thumbTop = 0xff4a3a2c;
inline constexpr juce::uint32 thumbBottom = 0xff1e1610;
inline constexpr juce::uint32 knobLight = 0xff5a4a3a;
inline constexpr juce::uint32 knobDark = 0xff120d0a;
inline constexpr juce::uint32 knobFaceCentre = 0xff3a2f26;
inline constexpr juce::uint32 knobFaceMiddle = 0xff261e18;
inline constexpr juce::uint32 knobFaceEdge = 0xff15100c;

// The wheels: a dark well and a drum.
inline constexpr juce::uint32 wheelWell = 0xff0d0907;
inline constexpr juce::uint32 drumEdge = knobDark;
inline constexpr juce::uint32 drumMiddle = 0xff3a2c21;
inline constexpr juce::uint32 wheelMark = 0xffe1ba84;

// The strings, the fingerboard, the bridge and the bow in the string view and the mod control.
inline constexpr juce::uint32 fingerboardNut = 0xff0e0a08;
inline constexpr juce::uint32 fingerboardEnd = 0xff1c1510;
inline constexpr juce::uint32 bridgeTop = 0xffd2ad82;
inline constexpr juce::uint32 bridgeBottom = 0xff86664a;
inline constexpr juce::uint32 stringRest = 0xd9b8a58c;
inline constexpr juce::uint32 stringSounding = 0xfff0c987;
inline constexpr juce::uint32 stringRipple = withAlphaByte(wheelMark, 0x99);
inline constexpr juce::uint32 bowHairEdge = withAlphaByte(text, 0x1a);
inline constexpr juce::uint32 bowHairMiddle = withAlphaByte(text, 0x80);
inline constexpr juce::uint32 bowHairLine = withAlphaByte(text, 0x8c);
inline constexpr juce::uint32 bowHairLineDragged = textLabel;
inline constexpr juce::uint32 bowStickTop = 0xff6a4428;
inline constexpr juce::uint32 bowStickBottom = 0xff3a2414;
inline constexpr juce::uint32 modStick = 0xff785834;
inline constexpr juce::uint32 modStickTip = 0xff967042;
inline constexpr juce::uint32 modTrack = 0xff2e241c;
inline constexpr juce::uint32 modLevelBottom = 0xffe2c69e;
inline constexpr juce::uint32 modLevelCap = 0xffffe2aa;
inline constexpr juce::uint32 modFrog = 0xff34241a;
inline constexpr juce::uint32 modSwitchWell = thumbBottom;
inline constexpr juce::uint32 modSwitchOn = 0xff5c4428;

} // namespace ostria::gui::colours
