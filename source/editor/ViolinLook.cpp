/*
 * Colours and draws the editor's controls on top of LookAndFeel_V4. The constructor sets the
 * colour table. Property keys set on a component choose variants: "plain" buttons draw no
 * background, "pill" buttons a capsule, and "slim" sliders a thin track with a small thumb;
 * unmarked buttons fall back to the base drawing. Popup menus, rotary knobs and tooltips are drawn
 * here. Tooltip size and drawing both come from one text layout, so the measured window fits the
 * drawn text.
 */
#include "ViolinLook.h"

#include "Faces.h"

#include <algorithm>
#include <cmath>

namespace ostria::gui
{
namespace
{
// Only the key's presence in a component's properties counts; its value is never read.
const juce::Identifier slimKey{"slim"};
const juce::Identifier pillKey{"pill"};
const juce::Identifier plainKey{"plain"};

bool carries(const juce::Component& c, const juce::Identifier& key)
{
    return c.getProperties().contains(key);
}

juce::PathStrokeType roundStroke(float width)
{
    return {width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}

// The arc starts a new subpath; from and to use onCircle's convention, radians clockwise from
// twelve o'clock.
void strokeArc(juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc(cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, roundStroke(width));
}

// A point at angle a (radians clockwise from twelve o'clock) and radius r about (cx, cy).
juce::Point<float> onCircle(float cx, float cy, float r, float a)
{
    // Example: a = 0 gives (cx, cy - r), the top; a = pi/2 gives (cx + r, cy), the right.
    return {cx + r * std::sin(a), cy - r * std::cos(a)};
}

// Lines are balanced so that none exceeds maxTooltipWidth.
juce::TextLayout tooltipLayout(const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    s.append(text, makeFont(styles::message), juce::Colour(colours::text));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, ViolinLook::maxTooltipWidth);
    return layout;
}
// Padding around the tip text: bounds add it on both sides and drawTooltip removes the same
// amount.
constexpr int tooltipPadX = 12, tooltipPadY = 6;
} // namespace

ViolinLook::ViolinLook()
{
    using S = juce::Slider;
    using P = juce::PopupMenu;
    using C = juce::ComboBox;
    using B = juce::TextButton;
    // Pairs of framework colour IDs and ARGB values, applied one by one in the loop below.
    const std::pair<int, juce::uint32> table[] = {
        {S::rotarySliderFillColourId, colours::accent},
        {S::textBoxTextColourId, colours::text},
        {S::textBoxOutlineColourId, colours::clear},
        {juce::BubbleComponent::backgroundColourId, colours::bubble},
        {juce::BubbleComponent::outlineColourId, colours::accentEdge},
        {juce::Label::textColourId, colours::textDim},
        {juce::Label::outlineColourId, colours::clear},
        {juce::TextEditor::outlineColourId, colours::clear},
        {C::backgroundColourId, colours::field},
        {C::textColourId, colours::text},
        {C::outlineColourId, colours::accentOutline},
        {C::arrowColourId, colours::accent},
        {C::focusedOutlineColourId, colours::accent},
        {P::backgroundColourId, colours::field},
        {P::textColourId, colours::text},
        {P::highlightedBackgroundColourId, colours::accentOutline},
        {B::buttonColourId, colours::clear},
        {B::buttonOnColourId, colours::clear},
        {B::textColourOffId, colours::text},
        {B::textColourOnId, colours::accent},
        {juce::TooltipWindow::backgroundColourId, colours::bubble},
        {juce::TooltipWindow::outlineColourId, colours::accentEdge},
        {juce::TooltipWindow::textColourId, colours::text},
        // Dialogs (the preset items', the shell's notices) in the panels' brown, not the framework's slate.
        {juce::AlertWindow::backgroundColourId, colours::bubble},
        {juce::AlertWindow::outlineColourId, colours::accentEdge},
        {juce::AlertWindow::textColourId, colours::text},
    };
    for (const auto& [id, argb] : table)
        setColour(id, juce::Colour(argb));
}

void ViolinLook::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                      const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    // Plain buttons show only their text; buttons with neither key get the base drawing.
    if (carries(button, plainKey)) return;
    if (!carries(button, pillKey))
    {
        LookAndFeel_V4::drawButtonBackground(g, button, backgroundColour, highlighted, down);
        return;
    }
    // Inset half a pixel so the 1-pixel outline falls on pixel centres; the max keeps a zero-size
    // button from giving a negative size.
    const juce::Rectangle<float> r(0.5f, 0.5f, float(std::max(button.getWidth() - 1, 0)),
                                   float(std::max(button.getHeight() - 1, 0)));
    // A corner of half the height turns the rectangle into a capsule.
    const float corner = r.getHeight() * 0.5f;
    juce::uint32 fill = colours::pillShade, outline = colours::accentFaint;
    float width = 1.0f;
    // The toggled look wins over hover: a toggled, hovered pill draws the on colours with the 1.3
    // outline.
    if (button.getToggleState())
    {
        fill = colours::accentPillOn;
        outline = colours::accent;
        width = 1.3f;
    }
    else if (highlighted)
    {
        fill = colours::pillShadeHover;
        outline = colours::accentEdge;
    }
    g.setColour(juce::Colour(fill));
    g.fillRoundedRectangle(r, corner);
    g.setColour(juce::Colour(outline));
    g.drawRoundedRectangle(r, corner, width);
}

juce::Font ViolinLook::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    // Both marked kinds use the control font; others get the base font.
    if (carries(button, plainKey) || carries(button, pillKey)) return makeFont(styles::control);
    return LookAndFeel_V4::getTextButtonFont(button, buttonHeight);
}

void ViolinLook::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> r(0.5f, 0.5f, float(std::max(width - 1, 0)), float(std::max(height - 1, 0)));
    g.setColour(juce::Colour(colours::menu));
    g.fillRoundedRectangle(r, 9.0f);
    g.setColour(juce::Colour(colours::accentMenuEdge));
    g.drawRoundedRectangle(r, 9.0f, 1.0f);
}

void ViolinLook::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                   bool isActive, bool isHighlighted, bool isTicked, bool,
                                   const juce::String& text, const juce::String& shortcutKeyText,
                                   const juce::Drawable*, const juce::Colour*)
{
    const int ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    // Separators are a 1-pixel line at mid-height, inset 10 pixels at each end.
    if (isSeparator)
    {
        g.setColour(juce::Colour(colours::accentSeparator));
        g.fillRect(ax + 10, ay + ah / 2, aw - 20, 1);
        return;
    }
    // Disabled items never show the highlight.
    if (isActive && isHighlighted)
    {
        g.setColour(juce::Colour(colours::accentPanelEdge));
        g.fillRoundedRectangle(float(ax + 3), float(ay + 1), float(std::max(aw - 6, 0)),
                               float(std::max(ah - 2, 0)), 6.0f);
    }
    // Ticked items draw in the accent colour (its disabled shade when inactive) and bold, plus a
    // 5-pixel dot 18 pixels from the right edge.
    const auto textColour = juce::Colour(isTicked ? (isActive ? colours::accent : colours::accentDisabled)
                                                  : (isActive ? colours::text : colours::textDisabled));
    // Inset 14 pixels on each side; shortcut text is right-aligned in this same area.
    const juce::Rectangle<int> textArea(ax + 14, ay, std::max(aw - 28, 0), std::max(ah, 0));
    g.setColour(textColour);
    g.setFont(makeFont(isTicked ? styles::body.strong() : styles::body));
    g.drawText(text, textArea, juce::Justification::centredLeft, true);
    if (isTicked) g.fillEllipse(float(ax + aw) - 18.0f, float(ay) + float(ah) * 0.5f - 2.5f, 5.0f, 5.0f);
    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour(juce::Colour(colours::textDim));
        g.drawText(shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void ViolinLook::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                            const juce::String& sectionName)
{
    const int ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    g.setColour(juce::Colour(colours::accentStrong));
    g.setFont(makeFont(styles::smallHeading));
    // Uppercased, 6 pixels below the area's top; the max keeps the height from going negative in
    // short areas, and a rule runs along the bottom.
    g.drawText(sectionName.toUpperCase(),
               juce::Rectangle<int>(ax + 12, ay + 6, std::max(aw - 24, 0), std::max(ah, 6) - 6),
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(colours::accentSeparator));
    g.fillRect(ax + 10, ay + ah - 1, aw - 20, 1);
}

juce::Font ViolinLook::getPopupMenuFont()
{
    return makeFont(styles::body);
}

void ViolinLook::preparePopupMenuWindow(juce::Component& window)
{
    // The rounded corners of the background show what lies behind the window.
    window.setOpaque(false);
}

int ViolinLook::getPopupMenuBorderSize()
{
    return 7;
}

juce::Font ViolinLook::getComboBoxFont(juce::ComboBox&)
{
    return makeFont(styles::body);
}

juce::Font ViolinLook::getLabelFont(juce::Label& label)
{
    // The label's own font is kept, so fonts set on individual labels are not overridden.
    return label.getFont();
}

void ViolinLook::drawLinearSlider(juce::Graphics& g, int xi, int yi, int widthi, int heighti, float sliderPos,
                                  float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float x = float(xi), width = float(widthi);
    const float cy = float(yi) + 0.5f * float(heighti);
    // Slim sliders: a 3-pixel track inset 8 pixels, filled from its left end to sliderPos (at
    // least 3 pixels), and a 14-pixel thumb centred there.
    if (carries(slider, slimKey))
    {
        g.setColour(juce::Colour(colours::track));
        g.fillRoundedRectangle(x + 8.0f, cy - 1.5f, width - 16.0f, 3.0f, 1.5f);
        g.setColour(juce::Colour(colours::accent));
        g.fillRoundedRectangle(x + 8.0f, cy - 1.5f, std::max(sliderPos - (x + 8.0f), 3.0f), 3.0f, 1.5f);
        const juce::Rectangle<float> thumb(sliderPos - 7.0f, cy - 7.0f, 14.0f, 14.0f);
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(colours::thumbTop),
                                                         juce::Colour(colours::thumbBottom), thumb));
        g.fillEllipse(thumb);
        g.setColour(juce::Colour(colours::accent));
        g.drawEllipse(sliderPos - 6.25f, cy - 6.25f, 12.5f, 12.5f, 1.3f);
        return;
    }
    // The track runs from x + 11 to x + width - 11. Example: width 222 gives length 200 and five
    // tick dots at x + 11, 61, 111, 161 and 211, below the track.
    const float length = width - 22.0f;
    g.setColour(juce::Colour(colours::trough));
    g.fillRoundedRectangle(x + 9.0f, cy - 4.0f, length + 4.0f, 8.0f, 4.0f);
    g.setColour(juce::Colour(colours::track));
    g.fillRoundedRectangle(x + 11.0f, cy - 2.0f, length, 4.0f, 2.0f);
    g.setColour(juce::Colour(colours::accent));
    g.fillRoundedRectangle(x + 11.0f, cy - 2.0f, std::max(sliderPos - (x + 11.0f), 4.0f), 4.0f, 2.0f);
    g.setColour(juce::Colour(colours::sliderTicks));
    for (int i = 0; i <= 4; ++i)
        g.fillEllipse(x + 11.0f + length * float(i) / 4.0f - 1.5f, cy + 9.0f, 3.0f, 3.0f);

    // A 22-pixel thumb centred on sliderPos, its shadow 2 pixels lower, with a ring and a centre
    // dot.
    const juce::Rectangle<float> thumb(sliderPos - 11.0f, cy - 11.0f, 22.0f, 22.0f);
    g.setColour(juce::Colour(colours::thumbShadow));
    g.fillEllipse(thumb.translated(0.0f, 2.0f));
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(colours::thumbTop),
                                                     juce::Colour(colours::thumbBottom), thumb));
    g.fillEllipse(thumb);
    g.setColour(juce::Colour(colours::accent));
    g.drawEllipse(sliderPos - 10.0f, cy - 10.0f, 20.0f, 20.0f, 1.5f);
    g.fillEllipse(sliderPos - 2.5f, cy - 2.5f, 5.0f, 5.0f);
}

void ViolinLook::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                  float startAngle, float endAngle, juce::Slider&)
{
    const juce::Rectangle<float> area(float(x + 2), float(y + 2), float(std::max(width - 4, 0)),
                                      float(std::max(height - 4, 0)));
    // Sized from the smaller side so the knob stays round. Example: m = 100 gives arc radius 44,
    // stroke 3 and knob radius 33.
    const float m = std::min(area.getWidth(), area.getHeight());
    const float cx = area.getCentreX(), cy = area.getCentreY();
    const float ra = 0.44f * m;
    // The stroke never drops below 2 pixels on small knobs.
    const float t = std::max(0.03f * m, 2.0f);
    // position is the 0..1 proportion, so 0.5 points midway between the start and end angles.
    const float angle = startAngle + position * (endAngle - startAngle);

    g.setColour(juce::Colour(colours::track));
    // The full arc is drawn thinner (0.6 t) behind the value arc, which runs from the start angle
    // to the current angle.
    strokeArc(g, cx, cy, ra, startAngle, endAngle, 0.6f * t);
    g.setColour(juce::Colour(colours::accent));
    strokeArc(g, cx, cy, ra, startAngle, angle, t);

    g.setColour(juce::Colour(colours::dialTicks));
    const float dot = 0.55f * t;
    // Eleven ticks at tenths of the sweep, just outside the arc: with m = 100 they sit at radius
    // 49.7 with 1.65-pixel dots.
    for (int i = 0; i <= 10; ++i)
    {
        const auto p =
            onCircle(cx, cy, ra + 1.9f * t, startAngle + (endAngle - startAngle) * float(i) / 10.0f);
        g.fillEllipse(p.x - 0.5f * dot, p.y - 0.5f * dot, dot, dot);
    }

    const float kr = 0.33f * m;
    const juce::Rectangle<float> knob(cx - kr, cy - kr, 2.0f * kr, 2.0f * kr);
    // The shadow is grow larger on every side and sits 0.03 m lower than the knob.
    const float grow = 0.02f * m;
    const float shadowSize = std::max(2.0f * kr + 2.0f * grow, 0.0f);
    g.setColour(juce::Colour(colours::knobShadow));
    g.fillEllipse(knob.getX() - grow, knob.getY() - grow + 0.03f * m, shadowSize, shadowSize);

    g.setGradientFill(juce::ColourGradient(juce::Colour(colours::knobLight), knob.getTopLeft(),
                                           juce::Colour(colours::knobDark), knob.getBottomRight(), false));
    g.fillEllipse(knob);

    // The face is inset 12% of the knob radius, with a radial gradient from its centre to its
    // bottom-right corner and a middle stop at 0.6.
    const float inset = 0.12f * kr;
    const float faceSize = std::max(2.0f * kr - 2.0f * inset, 0.0f);
    const juce::Rectangle<float> face(knob.getX() + inset, knob.getY() + inset, faceSize, faceSize);
    juce::ColourGradient faceFill(juce::Colour(colours::knobFaceCentre), face.getCentre(),
                                  juce::Colour(colours::knobFaceEdge), face.getBottomRight(), true);
    faceFill.addColour(0.6, juce::Colour(colours::knobFaceMiddle));
    g.setGradientFill(faceFill);
    g.fillEllipse(face);
    g.setColour(juce::Colour(colours::faceRim));
    g.drawEllipse(face, 1.0f);

    g.setColour(juce::Colour(colours::text));
    // The pointer runs from 25% to 82% of the knob radius along the current angle, at least 1.5
    // pixels wide.
    g.drawLine(juce::Line<float>(onCircle(cx, cy, 0.25f * kr, angle), onCircle(cx, cy, 0.82f * kr, angle)),
               std::max(0.018f * m, 1.5f));
}

void ViolinLook::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                           int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth,
                                              idealHeight);
    // Only the width is capped; the base's height is kept.
    idealWidth = std::min(idealWidth, maxMenuItemWidth);
}

juce::Rectangle<int> ViolinLook::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                  juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout(tipText);
    const int w = int(std::ceil(layout.getWidth())) + 2 * tooltipPadX;
    const int h = int(std::ceil(layout.getHeight())) + 2 * tooltipPadY;
    // Beside the pointer, towards the middle of the window.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    // Constraining shifts a tip that would overflow back inside the area.
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void ViolinLook::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> r(0.5f, 0.5f, float(std::max(width - 1, 0)), float(std::max(height - 1, 0)));
    g.setColour(juce::Colour(colours::bubble));
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(juce::Colour(colours::accentEdge));
    g.drawRoundedRectangle(r, 6.0f, 1.0f);
    // The text is drawn inside the same padding that getTooltipBounds added.
    tooltipLayout(text).draw(
        g,
        juce::Rectangle<float>(float(width), float(height)).reduced(float(tooltipPadX), float(tooltipPadY)));
}

} // namespace ostria::gui
