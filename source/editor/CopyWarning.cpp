/*
 * Builds the notice panel: a text label, a help link and a close button, drawn on a filled rounded
 * box with an outline. `resized` picks a wrapped layout at `tallHeight` or more, and a single row
 * below it.
 */
#include "CopyWarning.h"

#include "Faces.h"
#include "Palette.h"

namespace ostria
{

CopyWarning::CopyWarning() : howToFix("How to fix", juce::URL(helpPage)), closeButton("x")
{
    message.setFont(gui::makeFont(gui::styles::message));
    message.setColour(juce::Label::textColourId, juce::Colour(gui::colours::text));
    message.setJustificationType(juce::Justification::centredLeft);
    message.setMinimumHorizontalScale(0.8f);
    howToFix.setFont(gui::makeFont(gui::styles::message.strong()), false, juce::Justification::centred);
    howToFix.setColour(juce::HyperlinkButton::textColourId, juce::Colour(gui::colours::accent));
    closeButton.setTitle("Dismiss");
    // Dismissing only hides the panel; nothing is destroyed, so it can be shown again.
    closeButton.onClick = [this] { setVisible(false); };
    addAndMakeVisible(message);
    addAndMakeVisible(howToFix);
    addAndMakeVisible(closeButton);
}

void CopyWarning::paint(juce::Graphics& g)
{
    // The half-pixel inset keeps the one-pixel outline inside the bounds, and jmax keeps the size
    // non-negative on a tiny panel.
    const juce::Rectangle<float> r(0.5f, 0.5f, float(juce::jmax(getWidth() - 1, 0)),
                                   float(juce::jmax(getHeight() - 1, 0)));
    g.setColour(juce::Colour(gui::colours::noticeFill));
    g.fillRoundedRectangle(r, 10.0f);
    g.setColour(juce::Colour(gui::colours::accentNotice));
    g.drawRoundedRectangle(r, 10.0f, 1.0f);
}

void CopyWarning::resized()
{
    const int w = getWidth(), h = getHeight();
    if (h >= tallHeight)
    {
        // Tall: the text wraps above the link, the close button at the top right.
        closeButton.setBounds(w - 8 - 28, 6, 28, 28);
        howToFix.setBounds(14, h - 6 - 24, 100, 24);
        message.setBounds(14, 6, juce::jmax(w - 14 - 8 - 28 - 4, 0), juce::jmax(h - 12 - 24, 0));
        return;
    }
    // One-row layout with 14 px margins. For example, w=600 and h=40 give iw=572 and ih=28. The
    // close button sits at x=558, the 100 px link at x=458, and the message gets 444 px.
    const int iw = w >= 29 ? w - 28 : 0;
    const int ih = juce::jmax(h - 12, 0);
    const int cw = juce::jmin(iw, 28);
    const int rest = iw - cw;
    closeButton.setBounds(14 + rest - (28 - cw) / 2, 6 + (ih - 28) / 2, 28, 28);
    const int lw = juce::jmin(rest, 100);
    howToFix.setBounds(14 + rest - lw, 6, lw, ih);
    message.setBounds(14, 6, rest - lw, ih);
}

} // namespace ostria
