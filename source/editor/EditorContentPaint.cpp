// What the editor content paints beneath its controls: the header, the knob captions, the art band
// with its panels and the computer-keyboard help line.
#include "EditorContent.h"

#include "Faces.h"

namespace ostria
{
namespace
{
using juce::Colour;
using juce::Justification;
using Rect = juce::Rectangle<float>;

void text(juce::Graphics& g, const juce::String& s, Rect r, Justification j)
{
    g.drawText(s, r, j, true);
}

juce::String letterSpaced(const juce::String& s)
{
    juce::String out;
    for (auto c : s)
        out << juce::String::charToString(c) << " ";
    return out.trimEnd();
}

void panel(juce::Graphics& g, Rect r)
{
    g.setColour(Colour(0x52000000));
    g.fillRoundedRectangle(r, 12.0f);
    g.setColour(Colour(0x38d8a660));
    g.drawRoundedRectangle(r, 12.0f, 1.0f);
}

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
    gear.setUsingNonZeroWinding(false);
    g.setColour(Colour(on ? 0xffd8a660 : 0xbfe9dcc8));
    g.fillPath(gear);
}

void paintKeyboardGlyph(juce::Graphics& g, const juce::Button& button)
{
    const auto b = button.getBounds().toFloat();
    Colour colour(0x73e9dcc8);
    if (button.getToggleState())
        colour = Colour(0xffd8a660);
    else if (button.isOver() || button.isDown())
        colour = Colour(0xbfe9dcc8);
    g.setColour(colour);

    const Rect k(b.getX() + 6.0f, b.getY() + 7.0f, juce::jmax(b.getWidth() - 12.0f, 0.0f),
                 juce::jmax(b.getHeight() - 14.0f, 0.0f));
    const float kw = k.getWidth() / 7.0f;
    g.drawRoundedRectangle(k, 2.0f, 1.4f);
    if (k.getHeight() > 0.0f)
        for (int i = 1; i <= 6; ++i)
            g.fillRect(
                Rect(float(juce::roundToInt(k.getX() + float(i) * kw)), k.getY(), 1.0f, k.getHeight()));
    for (int i : {1, 2, 4, 5, 6})
    {
        const float w = 0.6f * kw, h = 0.58f * k.getHeight();
        g.fillRect(Rect(k.getX() + float(i) * kw - w / 2.0f, k.getY(), w, h));
    }
}
} // namespace

void EditorContent::paint(juce::Graphics& g)
{
    g.fillAll(Colour(0xff17110d));

    g.setGradientFill(juce::ColourGradient(Colour(0xff221a14), 0, 0, Colour(0xff15100c), 0, 60, false));
    g.fillRect(Rect(0, 0, 1000, 60));

    g.setColour(Colour(0xffd8a660));
    g.setFont(gui::makeFont(2, 10.0f));
    text(g, "Q U I L L M E R E", {34, 9, 140, 13}, Justification::centredLeft);
    g.setFont(gui::makeFont(0, 22.0f));
    text(g, "V I O L I N", {34, 23, 140, 27}, Justification::centredLeft);

    g.setColour(Colour(0xff8e2a35));
    g.fillRect(Rect(0, 57, 1000, 2));
    g.setColour(Colour(0x80d8a660));
    g.fillRect(Rect(0, 59, 1000, 1));

    const Rect pill(340, 13, 320, 34);
    g.setColour(Colour(0x4c000000));
    g.fillRoundedRectangle(pill, 17.0f);
    g.setColour(Colour(0x4cd8a660));
    g.drawRoundedRectangle(pill, 17.0f, 1.0f);

    juce::Path chevron;
    chevron.startNewSubPath(599.5f, 28.0f);
    chevron.lineTo(604.0f, 32.5f);
    chevron.lineTo(608.5f, 28.0f);
    g.setColour(Colour(0xd9d8a660));
    g.strokePath(chevron,
                 juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour(Colour(0x8c9c8a74));
    g.setFont(gui::makeFont(1, 10.0f));
    text(g, "v" JucePlugin_VersionString, {190, 2, 140, 60}, Justification::centredLeft);

    paintGear(g, settingsButton.getBounds(), settingsButton.getToggleState());

    g.setColour(Colour(0xff9c8a74));
    g.setFont(gui::makeFont(2, 8.5f));
    for (const auto& knob : headerKnobs)
    {
        const auto b = knob->slider.getBounds().toFloat();
        if (knob->slider.getComponentID() == "volume")
            text(g, "MASTER", {b.getX() - 20, b.getBottom() - 2, b.getWidth() + 40, 12},
                 Justification::centred);
        else
            text(g, knob->caption, {b.getX() - 14, b.getBottom() + 1, b.getWidth() + 28, 14},
                 Justification::centred);
    }

    paintKeyboardGlyph(g, keyboardButton);

    if (!knobs.empty())
    {
        const int step = width / int(knobs.size());
        const auto captionFont = gui::makeFont(1, 14.0f), valueFont = gui::makeFont(1, 11.0f),
                   endFont = gui::makeFont(1, 9.5f);
        for (size_t j = 0; j < knobs.size(); ++j)
        {
            auto& knob = *knobs[j];
            const int w = int(j) * step;
            g.setColour(Colour(0xe0e9dcc8));
            g.setFont(captionFont);
            g.drawText(letterSpaced(knob.caption), juce::Rectangle<int>(w, 616, step, 22),
                       Justification::centred, true);
            g.setColour(Colour(0xd9d8a660));
            g.setFont(valueFont);
            text(g, knob.slider.getTextFromValue(knob.slider.getValue()), {float(w), 638, float(step), 16},
                 Justification::centred);
            g.setColour(Colour(0xff9c8a74));
            g.setFont(endFont);
            const float half = float(step / 2);
            text(g, knob.leftLabel, {float(w + 24), 592, half - 24, 16}, Justification::centredLeft);
            text(g, knob.rightLabel, {float(w) + half, 592, half - 24, 16}, Justification::centredRight);
            if (j >= 1)
            {
                g.setColour(Colour(0x1fd8a660));
                g.fillRect(Rect(float(w), 494, 1, 150));
            }
        }
    }

    if (isStandalone && keyboard.isVisible()) paintHelpLine(g);
}

juce::String EditorContent::helpLineText() const
{
    return juce::String::fromUTF8("Computer keyboard:  A W S E D \xe2\x80\xa6 play from C") +
           juce::String(computerKeyboard.octave()) +
           juce::String::fromUTF8("   \xc2\xb7   Z X octave   \xc2\xb7   C V velocity ") +
           juce::String(computerKeyboard.velocity());
}

void EditorContent::paintHelpLine(juce::Graphics& g)
{
    g.setColour(Colour(0xcc9c8a74));
    g.setFont(gui::makeFont(1, 10.0f));
    text(g, helpLineText(), {0, 745, 1000, 14}, Justification::centred);
}

void EditorContent::paintArtBand(juce::Graphics& g)
{
    g.addTransform(juce::AffineTransform::translation(0.0f, -60.0f));
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, 60, 1000, 404);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        if (artwork.isValid())
        {
            const float w = float(artwork.getWidth()), h = float(artwork.getHeight());
            const float s = juce::jmax(1000.0f / w, 404.0f / h);
            g.drawImageTransformed(artwork, juce::AffineTransform::scale(s).translated(
                                                (1000.0f - w * s) / 2.0f, (404.0f - h * s) / 2.0f + 60.0f));
        }
    }

    g.setGradientFill(juce::ColourGradient(Colour(0x0017110d), 0, 394, Colour(0xff17110d), 0, 464, false));
    g.fillRect(Rect(0, 394, 1000, 70));

    if (settingsPage.isVisible()) return;

    g.setGradientFill(juce::ColourGradient(Colour(0xf217110d), 0, 0, Colour(0x8017110d), 1000, 0, false));
    g.fillRect(Rect(0, 60, 1000, 404));

    panel(g, {40, 100, 330, 236});
    g.setColour(Colour(0xe0e9dcc8));
    g.setFont(gui::makeFont(1, 12.0f));
    text(g, "B O W I N G", {40, 114, 330, 18}, Justification::centred);

    g.setColour(Colour(0xff9c8a74));
    g.setFont(gui::makeFont(1, 10.0f));
    text(g, "CLEAN", {62, 172, 143, 14}, Justification::centredLeft);
    text(g, "IMPERFECT", {205, 172, 143, 14}, Justification::centredRight);

    panel(g, {386, 100, 124, 236});
    panel(g, {526, 100, 434, 236});

    g.setColour(Colour(0x26d8a660));
    g.fillRect(Rect(62, 198, 286, 1));

    g.setColour(Colour(0xff9c8a74));
    g.setFont(gui::makeFont(2, 10.0f));
    text(g, "T H E   B O W   F O L L O W S", {62, 210, 286, 14}, Justification::centredLeft);
    text(g, "P L A Y", {62, 272, 286, 14}, Justification::centredLeft);
}

} // namespace ostria
