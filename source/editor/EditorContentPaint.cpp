// What the editor content paints beneath its controls: the header, the knob captions, the art band
// with its panels and the computer-keyboard help line.
#include "EditorContent.h"

#include "Faces.h"
#include "Palette.h"

namespace ostria
{
namespace
{
using juce::Colour;
using juce::Justification;
using Rect = juce::Rectangle<float>;

// Passing true lets drawText shorten a text that does not fit its box with an ellipsis instead of
// clipping it mid-glyph.
void text(juce::Graphics& g, const juce::String& s, Rect r, Justification j)
{
    g.drawText(s, r, j, true);
}

// Puts one space after each character and trims the last one, so "BOW" becomes "B O W"; an empty
// string stays empty.
juce::String letterSpaced(const juce::String& s)
{
    juce::String out;
    for (auto c : s)
        out << juce::String::charToString(c) << " ";
    return out.trimEnd();
}

// A panel is a shaded rounded rectangle with a 12 px corner radius and a one-pixel edge stroked on
// the same shape.
void panel(juce::Graphics& g, Rect r)
{
    g.setColour(Colour(gui::colours::panelShade));
    g.fillRoundedRectangle(r, 12.0f);
    g.setColour(Colour(gui::colours::accentPanelEdge));
    g.drawRoundedRectangle(r, 12.0f, 1.0f);
}

// The gear fills the button's bounds less 8 px on every side, and its outer radius R comes from
// the width alone. For a 36×36 button, R is 10, the centre is 18 px in from each edge and the
// tooth roots sit at 7.2.
void paintGear(juce::Graphics& g, const juce::Rectangle<int>& b, bool on)
{
    const float bx = float(b.getX()), by = float(b.getY());
    const float R = float(juce::jmax(b.getWidth() - 16, 0)) / 2.0f;
    const float cx = bx + 8.0f + R, cy = by + 8.0f + float(juce::jmax(b.getHeight() - 16, 0)) / 2.0f;
    const float r = 0.72f * R;
    juce::Path gear;
    for (int k = 0; k < 32; ++k)
    {
        const float theta = float(k) * juce::MathConstants<float>::twoPi / 32.0f;
        // The 32 vertices alternate in pairs between root and tip: k 1–2 are tips, k 3–4 roots,
        // and so on, with k 0 and 31 at the root. That makes 8 teeth.
        const float rho = (k == 0 || ((k - 1) & 2) != 0) ? r : R;
        const juce::Point<float> p(cx + rho * std::sin(theta), cy - rho * std::cos(theta));
        if (k == 0)
            gear.startNewSubPath(p);
        else
            gear.lineTo(p);
    }
    gear.closeSubPath();
    const float hole = 0.7f * R;
    gear.addEllipse(cx - hole / 2.0f, cy - hole / 2.0f, hole, hole);
    // Even-odd filling makes the centre ellipse cut a hole (diameter 7 for R 10) whatever the
    // direction of its winding.
    gear.setUsingNonZeroWinding(false);
    g.setColour(Colour(on ? gui::colours::accent : gui::colours::iconHover));
    g.fillPath(gear);
}

void paintKeyboardGlyph(juce::Graphics& g, const juce::Button& button)
{
    const auto b = button.getBounds().toFloat();
    Colour colour(gui::colours::iconIdle);
    // The toggled state takes precedence over hover or press, so a shown keyboard keeps the accent
    // colour under the pointer.
    if (button.getToggleState())
        colour = Colour(gui::colours::accent);
    else if (button.isOver() || button.isDown())
        colour = Colour(gui::colours::iconHover);
    g.setColour(colour);

    // The outline is inset 6 px left and right and 7 px top and bottom. A 40×30 button gives a
    // 28×16 outline of seven white keys, each 4 px wide.
    const Rect k(b.getX() + 6.0f, b.getY() + 7.0f, juce::jmax(b.getWidth() - 12.0f, 0.0f),
                 juce::jmax(b.getHeight() - 14.0f, 0.0f));
    const float kw = k.getWidth() / 7.0f;
    g.drawRoundedRectangle(k, 2.0f, 1.4f);
    // The six key dividers are rounded to whole pixels so each stays one crisp pixel wide.
    if (k.getHeight() > 0.0f)
        for (int i = 1; i <= 6; ++i)
            g.fillRect(
                Rect(float(juce::roundToInt(k.getX() + float(i) * kw)), k.getY(), 1.0f, k.getHeight()));
    // Black keys straddle boundaries 1, 2, 4, 5 and 6, leaving the gap after the third white key
    // as on a piano octave.
    for (int i : {1, 2, 4, 5, 6})
    {
        const float w = 0.6f * kw, h = 0.58f * k.getHeight();
        g.fillRect(Rect(k.getX() + float(i) * kw - w / 2.0f, k.getY(), w, h));
    }
}
} // namespace

// Paints under every child: background, header, the keyboard button's glyph (drawn here from the
// button's bounds and state) and the knob texts. The help line is painted only in the standalone,
// and only while the on-screen keyboard is shown.
void EditorContent::paint(juce::Graphics& g)
{
    g.fillAll(Colour(gui::colours::background));
    paintHeader(g);
    paintKeyboardGlyph(g, keyboardButton);
    paintKnobTexts(g);
    if (isStandalone && keyboard.isVisible()) paintHelpLine(g);
}

void EditorContent::paintHeader(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient(Colour(gui::colours::headerTop), 0, 0,
                                           Colour(gui::colours::headerBottom), 0,
                                           float(layout::header.getBottom()), false));
    g.fillRect(layout::header.toFloat());

    g.setColour(Colour(gui::colours::accent));
    g.setFont(gui::makeFont(gui::styles::panelHeading));
    text(g, "Q U I L L M E R E", layout::wordmarkMaker.toFloat(), Justification::centredLeft);
    g.setFont(gui::makeFont(gui::styles::wordmark));
    text(g, "V I O L I N", layout::wordmarkName.toFloat(), Justification::centredLeft);

    // The header's foot: a crimson stripe over an amber line.
    auto foot = layout::header.toFloat();
    // The bottom pixel is taken first as the accent line, then the 2 px above it become the
    // crimson stripe. Reversing the order would swap their places.
    const auto line = foot.removeFromBottom(1.0f);
    g.setColour(Colour(gui::colours::crimson));
    g.fillRect(foot.removeFromBottom(2.0f));
    g.setColour(Colour(gui::colours::accentEdge));
    g.fillRect(line);

    const auto pill = layout::presetPill.toFloat();
    g.setColour(Colour(gui::colours::pillShade));
    g.fillRoundedRectangle(pill, 17.0f);
    g.setColour(Colour(gui::colours::accentFaint));
    g.drawRoundedRectangle(pill, 17.0f, 1.0f);

    // The V runs from the box's top-left to its bottom centre and up to its top-right, 9 px wide
    // and 4.5 px deep.
    const auto& v = layout::presetChevron;
    juce::Path chevron;
    chevron.startNewSubPath(v.getTopLeft());
    chevron.lineTo(v.getCentreX(), v.getBottom());
    chevron.lineTo(v.getTopRight());
    g.setColour(Colour(gui::colours::accentText));
    g.strokePath(chevron,
                 juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour(Colour(gui::colours::textFaint));
    g.setFont(gui::makeFont(gui::styles::label));
    // The version macro is joined to "v" by literal concatenation, so it must expand to a string
    // literal.
    text(g, "v" JucePlugin_VersionString, layout::version.toFloat(), Justification::centredLeft);

    paintGear(g, settingsButton.getBounds(), settingsButton.getToggleState());

    g.setColour(Colour(gui::colours::textDim));
    g.setFont(gui::makeFont(gui::styles::headerCaption));
    for (const auto& knob : headerKnobs)
    {
        // The volume knob gets a fixed "MASTER" caption in its own box. Every other header knob's
        // caption goes 1 px below its slider in a box widened 14 px each side: a 36 px slider at x
        // 888 gives a 64 px box at x 874.
        if (knob->slider.getComponentID() == "volume")
        {
            text(g, "MASTER", layout::volumeCaption.toFloat(), Justification::centred);
        }
        else
        {
            const auto b = knob->slider.getBounds().toFloat();
            text(g, knob->caption, {b.getX() - 14, b.getBottom() + 1, b.getWidth() + 28, 14},
                 Justification::centred);
        }
    }
}

void EditorContent::paintKnobTexts(juce::Graphics& g)
{
    // With no knobs, knobColumn would divide the width by a count of zero.
    if (!knobs.empty())
    {
        const auto captionFont = gui::makeFont(gui::styles::body),
                   valueFont = gui::makeFont(gui::styles::value),
                   endFont = gui::makeFont(gui::styles::endLabel);
        for (size_t j = 0; j < knobs.size(); ++j)
        {
            auto& knob = *knobs[j];
            // Columns split the width evenly: with four knobs each is 250 wide, and knob 2 starts
            // at x 500.
            const auto column = layout::knobColumn(int(j), int(knobs.size()));
            g.setColour(Colour(gui::colours::textCaption));
            g.setFont(captionFont);
            g.drawText(letterSpaced(knob.caption), column.caption, Justification::centred, true);
            g.setColour(Colour(gui::colours::accentText));
            g.setFont(valueFont);
            // The value text is read from the slider on every paint, so it changes on screen only
            // when this area is repainted.
            text(g, knob.slider.getTextFromValue(knob.slider.getValue()), column.value.toFloat(),
                 Justification::centred);
            g.setColour(Colour(gui::colours::textDim));
            g.setFont(endFont);
            text(g, knob.leftLabel, column.leftEnd.toFloat(), Justification::centredLeft);
            text(g, knob.rightLabel, column.rightEnd.toFloat(), Justification::centredRight);
            // A rule is drawn at the left edge of each column but the first, so rules separate
            // neighbours without framing the row.
            if (j >= 1)
            {
                g.setColour(Colour(gui::colours::accentColumnRule));
                g.fillRect(column.rule.toFloat());
            }
        }
    }
}

juce::String EditorContent::helpLineText() const
{
    // The literals carry non-ASCII characters as UTF-8 bytes, so they go through fromUTF8. The
    // octave and velocity are read from the computer keyboard on each paint.
    return juce::String::fromUTF8("Computer keyboard:  A W S E D \xe2\x80\xa6 play from C") +
           juce::String(computerKeyboard.octave()) +
           juce::String::fromUTF8("   \xc2\xb7   Z X octave   \xc2\xb7   C V velocity ") +
           juce::String(computerKeyboard.velocity());
}

void EditorContent::paintHelpLine(juce::Graphics& g)
{
    g.setColour(Colour(gui::colours::textDimSoft));
    g.setFont(gui::makeFont(gui::styles::label));
    text(g, helpLineText(), layout::helpLine.toFloat(), Justification::centred);
}

void EditorContent::paintArtBand(juce::Graphics& g)
{
    // Painted in the content's coordinates.
    const auto band = layout::artBand.toFloat();
    // The context's origin sits at the band's top, so shifting up by the band's y (60) lets every
    // layout rectangle be used in content coordinates.
    g.addTransform(juce::AffineTransform::translation(0.0f, -band.getY()));
    {
        // The saved state confines the clip and the high resampling quality to the artwork; the
        // foot and veil below are drawn without them.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(layout::artBand);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        if (artwork.isValid())
        {
            // Covers the band, centred.
            const float w = float(artwork.getWidth()), h = float(artwork.getHeight());
            // The larger of the two ratios makes the image cover the band, with the excess
            // clipped. A 2000×1000 image on the 1000×404 band gets s 0.5, becomes 1000×500 and is
            // shifted up 48 px, so 48 px hang past each edge.
            const float s = juce::jmax(band.getWidth() / w, band.getHeight() / h);
            g.drawImageTransformed(artwork, juce::AffineTransform::scale(s).translated(
                                                (band.getWidth() - w * s) / 2.0f,
                                                (band.getHeight() - h * s) / 2.0f + band.getY()));
        }
    }

    // The bottom 70 px fade into the background colour, blending the band into the knob row. This
    // happens even while the settings page is open.
    const auto foot = band.withTop(band.getBottom() - 70.0f);
    g.setGradientFill(juce::ColourGradient(Colour(gui::colours::artFootTop), 0, foot.getY(),
                                           Colour(gui::colours::background), 0, foot.getBottom(), false));
    g.fillRect(foot);

    // The settings page covers the band, so the veil, panels and titles are left out beneath it.
    if (settingsPage.isVisible()) return;

    g.setGradientFill(juce::ColourGradient(Colour(gui::colours::artVeilLeft), 0, 0,
                                           Colour(gui::colours::artVeilRight), band.getRight(), 0, false));
    g.fillRect(band);

    panel(g, layout::bowingPanel.toFloat());
    g.setColour(Colour(gui::colours::textCaption));
    g.setFont(gui::makeFont(gui::styles::panelTitle));
    text(g, "B O W I N G", layout::bowingTitle.toFloat(), Justification::centred);

    g.setColour(Colour(gui::colours::textDim));
    g.setFont(gui::makeFont(gui::styles::label));
    const auto ends = layout::bowingEnds.toFloat();
    // The ends' box is split in half: "CLEAN" sits at the left of the first half and "IMPERFECT"
    // at the right of the second.
    text(g, "CLEAN", ends.withWidth(ends.getWidth() / 2.0f), Justification::centredLeft);
    text(g, "IMPERFECT", ends.withTrimmedLeft(ends.getWidth() / 2.0f), Justification::centredRight);

    panel(g, layout::modControl.toFloat());
    panel(g, layout::stringView.toFloat());

    g.setColour(Colour(gui::colours::accentDivider));
    g.fillRect(layout::bowingDivider.toFloat());

    g.setColour(Colour(gui::colours::textDim));
    g.setFont(gui::makeFont(gui::styles::panelHeading));
    text(g, "T H E   B O W   F O L L O W S", layout::bowFollowsTitle.toFloat(), Justification::centredLeft);
    text(g, "P L A Y", layout::playTitle.toFloat(), Justification::centredLeft);
}

} // namespace ostria
