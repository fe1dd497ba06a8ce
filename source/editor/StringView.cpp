/*
 * Draws four violin strings with a bow that the user drags along a bowing zone between fingerboard
 * and bridge, plus G, D, A, E and Auto buttons. The bow's place is the "contact" parameter and the
 * buttons set the "string" parameter (0 for Auto, k + 1 for string k), both through
 * ParameterAttachments whose callbacks cache the value and repaint. stringLength, bowAreaHeight
 * and stringY derive the geometry from the component's size; bowX and contactAt map contact 0..1
 * to an x position and back. tick eases the shown string levels toward the processor's display
 * levels and animates the ripple, and paint reads the processor's display atomics for the bowed
 * string, note and bow direction.
 */
#include "StringView.h"

#include "EditorLayout.h"
#include "Faces.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
constexpr float left = 56.0f;       // where the strings start (the buttons lie left of it)
constexpr float zoneStart = 0.42f;  // contact 0: the fingerboard end of the bowing zone
constexpr float zoneLength = 0.52f; // contact 1 lies at 94 % of the string, next to the bridge
const char* const letters[4] = {"G", "D", "A", "E"};
} // namespace

StringView::StringView(OstriaViolinProcessor& p)
    : processor(p), contactParameter(*p.parameterTree.getParameter("contact"))
{
    contactAttachment = std::make_unique<juce::ParameterAttachment>(contactParameter,
                                                                    [this](float v)
                                                                    {
                                                                        // Runs whenever the parameter changes, from the
                                                                        // host, automation or this view, and caches the
                                                                        // value that bowX and the zone labels use.
                                                                        contact = v;
                                                                        repaint();
                                                                    });
    stringAttachment = std::make_unique<juce::ParameterAttachment>(*p.parameterTree.getParameter("string"),
                                                                   [this](float v)
                                                                   {
                                                                       // The value is rounded to a whole choice: 0 is Auto
                                                                       // and k + 1 is string k, matching what mouseDown
                                                                       // sets.
                                                                       stringChoice = int(std::lround(v));
                                                                       repaint();
                                                                   });
    // Pulls the current parameter values in at once, so the first paint shows them rather than the
    // members' starting values.
    contactAttachment->sendInitialUpdate();
    stringAttachment->sendInitialUpdate();
    setTitle("Strings");
    setDescription(
        "Drag the bow between the fingerboard and the bridge. Click G, D, A or E to stay on one string.");
}

StringView::~StringView()
{
    // Resetting the attachments first removes their parameter listeners, whose callbacks use this,
    // before any other member is destroyed.
    contactAttachment.reset();
    stringAttachment.reset();
}

float StringView::stringLength() const
{
    // The width less a 56-pixel left margin and 24 pixels on the right, never negative. For
    // example, a width of 600 gives 520.
    return float(std::max(std::max(getWidth() - 56, 0) - 24, 0));
}

float StringView::bowAreaHeight() const
{
    // For example, a height of 310 gives 200.
    return float(std::max(getHeight() - 110, 0));
}

float StringView::stringY(int k) const
{
    // The strings sit at 1/8, 3/8, 5/8 and 7/8 of the bow area, below a 52-pixel top. With a
    // height of 200 they fall at 77, 127, 177 and 227.
    return 52.0f + bowAreaHeight() * (0.125f + 0.25f * float(k));
}

float StringView::bowX() const
{
    // Example: with a string length of 520 and contact 0.5, x = 56 + 520 * (0.42 + 0.26) = 409.6.
    // Contact outside 0..1 is clamped first.
    return left + stringLength() * (zoneStart + zoneLength * std::clamp(contact, 0.0f, 1.0f));
}

float StringView::contactAt(float x) const
{
    const float aw = stringLength();
    if (aw <= 0.0f) return 0.0f;
    // This is the inverse of bowX: 409.6 gives (353.6 / 520 - 0.42) / 0.52 = 0.5. An x left of the
    // zone gives 0 and one past 94 % of the string gives 1. A zero length returns 0 instead of
    // dividing by zero.
    return std::clamp((x - left) / aw - zoneStart, 0.0f, zoneLength) / zoneLength;
}

bool StringView::inBowArea(juce::Point<float> p) const
{
    // The area reaches 22 pixels above the top of the bow area and 60 below its bottom.
    return p.x >= left && p.x < left + stringLength() && p.y >= 22.0f &&
           p.y < 22.0f + bowAreaHeight() + 60.0f;
}

int StringView::stringButtonAt(juce::Point<float> p) const
{
    // Each button's hit area is widened by buttonReach, and the first match in G to E order wins.
    for (int k = 0; k < 4; ++k)
        if (layout::strings::stringButton(stringY(k)).expanded(layout::strings::buttonReach).contains(p))
            return k;
    return -1;
}

bool StringView::onAutoButton(juce::Point<float> p) const
{
    return layout::strings::autoButton(float(getHeight())).expanded(layout::strings::buttonReach).contains(p);
}

void StringView::followMouse(float x)
{
    const float u = contactAt(x);
    // getValue is normalised, so u is converted before comparing. A drag that leaves the contact
    // unchanged then sends no change.
    if (!juce::approximatelyEqual(contactParameter.getValue(), contactParameter.convertTo0to1(u)))
        contactAttachment->setValueAsPartOfGesture(u);
}

void StringView::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (const int k = stringButtonAt(p); k >= 0)
    {
        // The button clicks come first, so a click on a button never starts a bow drag.
        stringAttachment->setValueAsCompleteGesture(float(k + 1));
        return;
    }
    if (onAutoButton(p))
    {
        stringAttachment->setValueAsCompleteGesture(0.0f);
        return;
    }
    // From 30 pixels left of the contact-0 position onwards, so the fingerboard end is easy to reach.
    if (inBowArea(p) && p.x >= left + zoneStart * stringLength() - 30.0f)
    {
        dragging = true;
        // The gesture opened here is closed in mouseUp, and followMouse sends its changes as part
        // of it.
        contactAttachment->beginGesture();
        followMouse(p.x);
        repaint(); // the bow's edges light up while it is held
    }
}

void StringView::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging) followMouse(e.position.x);
}

void StringView::mouseUp(const juce::MouseEvent&)
{
    // Clicks that started no drag opened no gesture, so there is none to end.
    if (!dragging) return;
    contactAttachment->endGesture();
    dragging = false;
    repaint();
}

void StringView::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!inBowArea(e.position)) return;
    // The default is converted into the parameter's own range, the units the attachment takes.
    const float byDefault = contactParameter.convertFrom0to1(contactParameter.getDefaultValue());
    if (dragging)
    {
        // While a drag is under way its gesture is still open, so the reset joins it. Otherwise
        // the reset is a gesture of its own.
        if (!juce::approximatelyEqual(contactParameter.getValue(), contactParameter.getDefaultValue()))
            contactAttachment->setValueAsPartOfGesture(byDefault);
    }
    else
    {
        contactAttachment->setValueAsCompleteGesture(byDefault);
    }
}

juce::MouseCursor StringView::getMouseCursor()
{
    const auto p = getMouseXYRelative().toFloat();
    // Near the bow, within 16 pixels inside the bow area, the cursor offers a sideways drag.
    if (std::fabs(p.x - bowX()) < 16.0f && inBowArea(p)) return juce::MouseCursor::LeftRightResizeCursor;
    if (stringButtonAt(p) >= 0 || onAutoButton(p)) return juce::MouseCursor::PointingHandCursor;
    return juce::MouseCursor::NormalCursor;
}

void StringView::tick()
{
    bool moving = false;
    for (int k = 0; k < 4; ++k)
    {
        // The level is scaled by 6 and capped at 1, so 0.1 shows as 0.6 and anything from about
        // 0.17 up shows full.
        const float target =
            std::min(6.0f * processor.display.stringLevels[k].load(std::memory_order_relaxed), 1.0f);
        // Quick rise, slow fall.
        shownLevel[k] += (shownLevel[k] < target ? 0.6f : 0.12f) * (target - shownLevel[k]);
        moving = moving || shownLevel[k] > 0.01f;
    }
    // A held bow that does not move shows nothing new: its own changes repaint it.
    if (moving)
    {
        // Advancing the phase moves the ripple's travelling wave on each repaint.
        phase += 0.9f;
        repaint();
    }
}

juce::String StringView::noteName(int midiNote)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Negative notes count as 0. Octaves are numbered so that 60 names "C4" and 0 names "C-1".
    const int n = std::max(midiNote, 0);
    return juce::String(names[n % 12]) + juce::String(n / 12 - 1);
}

void StringView::paint(juce::Graphics& g)
{
    const float H = float(getHeight());
    const float aw = stringLength(), ah = bowAreaHeight();
    const juce::Colour amber(gui::colours::accent);
    const juce::Colour cream(gui::colours::text);

    g.setGradientFill(juce::ColourGradient(juce::Colour(gui::colours::fingerboardNut), left, 0.0f,
                                           juce::Colour(gui::colours::fingerboardEnd), left + aw * 0.5f, 0.0f,
                                           false));
    // The fingerboard covers the first half of the string length.
    g.fillRoundedRectangle(left, 46.0f, aw * 0.5f, ah + 12.0f, 6.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(gui::colours::bridgeTop), 0.0f, 44.0f,
                                           juce::Colour(gui::colours::bridgeBottom), 0.0f, ah + 60.0f,
                                           false));
    // The bridge sits at the strings' right end.
    g.fillRoundedRectangle(left + aw - 8.0f, 44.0f, 9.0f, ah + 16.0f, 3.0f);

    // The bowed index goes to both painters. paintStrings only compares against it, while
    // paintStatus checks that it lies in 0..3 before indexing.
    const int bowed = processor.display.bowedString.load(std::memory_order_relaxed);
    paintStrings(g, bowed);

    const bool autoSelected = stringChoice == 0;
    g.setColour(juce::Colour(autoSelected ? gui::colours::accentWash : gui::colours::ringShade));
    const auto autoButton = layout::strings::autoButton(H);
    g.fillRoundedRectangle(autoButton, 12.0f);
    g.setColour(autoSelected ? amber : juce::Colour(gui::colours::accentOutline));
    g.drawRoundedRectangle(autoButton.reduced(0.5f), 12.0f, autoSelected ? 1.5f : 1.0f);
    g.setFont(gui::makeFont(gui::styles::panelTitle));
    g.setColour(autoSelected ? juce::Colour(gui::colours::textOnAccent) : cream);
    g.drawText("Auto", autoButton, juce::Justification::centred, false);

    paintBow(g);
    paintContactRail(g);
    paintStatus(g, bowed);
}

void StringView::paintStrings(juce::Graphics& g, int bowed) const
{
    const float aw = stringLength();
    const juce::Colour amber(gui::colours::accent);
    const juce::Colour cream(gui::colours::text);

    for (int k = 0; k < 4; ++k)
    {
        const float yk = stringY(k);
        // The bowed string shows its full level and the others 30 % of theirs.
        const float a = shownLevel[k] * (k == bowed ? 1.0f : 0.3f);
        // Thickness runs from 3.2 pixels for G down to 1.4 for E.
        const float thickness = 3.2f - 0.6f * float(k);
        if (a > 0.02f)
        {
            g.setColour(amber.withAlpha(std::clamp(0.25f * a, 0.0f, 1.0f)));
            g.fillRoundedRectangle(left, yk - 6.0f, aw, 12.0f, 6.0f);
            const float span = aw - 8.0f;
            // Gives a ripple vertex about every 3 pixels, so a span of 512 has 170 segments.
            // Widths too small for one segment skip the ripple.
            const int n = int(span / 3.0f);
            if (n >= 1)
            {
                juce::Path ripple;
                ripple.startNewSubPath(left, yk);
                const float pi = juce::MathConstants<float>::pi;
                for (int i = 0; i <= n; ++i)
                {
                    const float xi = float(i) * span / float(n);
                    ripple.lineTo(left + xi,
                                  yk + 5.0f * a * std::sin(pi * xi / span) * std::sin(0.11f * xi - phase));
                }
                g.setColour(juce::Colour(gui::colours::stringRipple));
                g.strokePath(ripple, juce::PathStrokeType(1.2f, juce::PathStrokeType::mitered,
                                                          juce::PathStrokeType::butt));
            }
        }
        g.setColour(
            juce::Colour(gui::colours::stringRest)
                .interpolatedWith(juce::Colour(gui::colours::stringSounding), std::min(2.0f * a, 1.0f)));
        g.fillRect(juce::Rectangle<float>(left, yk - thickness * 0.5f, aw, thickness));

        const bool selected = stringChoice == k + 1;
        g.setColour(juce::Colour(selected ? gui::colours::accentWash : gui::colours::ringShade));
        const auto button = layout::strings::stringButton(yk);
        g.fillEllipse(button);
        g.setColour(selected || k == bowed ? amber : juce::Colour(gui::colours::accentOutline));
        g.drawEllipse(button.reduced(0.5f), selected ? 1.5f : 1.0f);
        g.setFont(gui::makeFont(selected ? gui::styles::message.strong() : gui::styles::message));
        g.setColour(selected ? juce::Colour(gui::colours::textOnAccent) : cream);
        g.drawText(letters[k], button, juce::Justification::centred, false);
    }
}

void StringView::paintBow(juce::Graphics& g) const
{
    const float ah = bowAreaHeight();
    const float bx = bowX();

    juce::ColourGradient hair(juce::Colour(gui::colours::bowHairEdge), bx - 10.0f, 0.0f,
                              juce::Colour(gui::colours::bowHairEdge), bx + 10.0f, 0.0f, false);
    hair.addColour(0.5, juce::Colour(gui::colours::bowHairMiddle));
    g.setGradientFill(hair);
    g.fillRect(juce::Rectangle<float>(bx - 10.0f, 40.0f, 20.0f, ah + 24.0f));
    g.setColour(juce::Colour(dragging ? gui::colours::bowHairLineDragged : gui::colours::bowHairLine));
    // The hair's edge lines are snapped to whole pixels so they stay one pixel sharp.
    g.fillRect(juce::Rectangle<float>(float(int(bx - 10.0f)), 40.0f, 1.0f, ah + 24.0f));
    g.fillRect(juce::Rectangle<float>(float(int(bx + 10.0f)), 40.0f, 1.0f, ah + 24.0f));

    g.setGradientFill(juce::ColourGradient(juce::Colour(gui::colours::bowStickTop), 0.0f, 40.0f,
                                           juce::Colour(gui::colours::bowStickBottom), 0.0f, ah + 64.0f,
                                           false));
    // The stick lies just right of the hair.
    g.fillRoundedRectangle(bx + 13.0f, 40.0f, 7.0f, ah + 24.0f, 3.0f);
}

void StringView::paintContactRail(juce::Graphics& g) const
{
    const float H = float(getHeight());
    const float aw = stringLength();
    const float bx = bowX();
    const juce::Colour amber(gui::colours::accent);

    const int rail = int(H - 32.0f);
    if (aw > 0.0f)
    {
        g.setColour(juce::Colour(gui::colours::accentWash));
        // The rail spans contact 0 to contact 1, that is from 0.42 to 0.42 + 0.52 = 0.94 of the
        // string.
        const float from = left + zoneStart * aw, to = left + 0.94f * aw;
        g.fillRect(juce::Rectangle<float>(from, float(rail), to - from, 1.0f));
    }
    g.setColour(amber);
    g.fillEllipse(bx - 3.5f, H - 35.5f, 7.0f, 7.0f);

    g.setFont(gui::makeFont(gui::styles::endLabel));
    const auto zone = [&](const char* name, float fraction, bool lit)
    {
        g.setColour(juce::Colour(lit ? gui::colours::accent : gui::colours::textDim));
        g.drawText(name, juce::Rectangle<int>(int(left + fraction * aw) - 40, rail + 8, 80, 14),
                   juce::Justification::centred, false);
    };
    // The labels sit at contact 0, 0.5 (0.42 + 0.26 = 0.68) and 1. They light by contact: below
    // 0.4, from 0.4 to 0.6, and above 0.6.
    zone("SUL TASTO", 0.42f, contact < 0.4f);
    zone("NORMAL", 0.68f, contact >= 0.4f && contact <= 0.6f);
    zone("PONT", 0.94f, contact > 0.6f);
}

void StringView::paintStatus(juce::Graphics& g, int bowed) const
{
    const float W = float(getWidth());
    const juce::Colour amber(gui::colours::accent);

    g.setColour(juce::Colour(gui::colours::textCaption));
    g.setFont(gui::makeFont(gui::styles::panelTitle));
    g.drawText("S T R I N G S", layout::panelTitle(getLocalBounds()).toFloat(), juce::Justification::centred,
               false);

    const int note = processor.display.lastNote.load(std::memory_order_relaxed);
    // The status shows only when a note is known, the bowed index is a real string and that
    // string's level is visible.
    if (note >= 0 && bowed >= 0 && bowed <= 3 && shownLevel[bowed] > 0.02f)
    {
        juce::AttributedString status;
        status.append(noteName(note), gui::makeFont(gui::styles::panelTitle.strong()), amber);
        // A positive bow direction is shown as an up bow and anything else as a down bow.
        const bool up = processor.display.bowDirection.load(std::memory_order_relaxed) > 0.0f;
        status.append(juce::String("  ") + letters[bowed] + juce::String::fromUTF8(" string \xc2\xb7 ") +
                          (up ? "up bow" : "down bow"),
                      gui::makeFont(gui::styles::value), juce::Colour(gui::colours::textDim));
        status.setJustification(juce::Justification::centredRight);
        status.setWordWrap(juce::AttributedString::none);
        // The status is drawn in the right half of the top strip, right-aligned on a single line.
        status.draw(g, juce::Rectangle<float>(W * 0.5f + 60.0f, 14.0f, W * 0.5f - 78.0f, 18.0f));
    }
}

juce::String StringView::getTooltip()
{
    return tooltipAt(getMouseXYRelative().toFloat());
}

juce::String StringView::tooltipAt(juce::Point<float> p) const
{
    static const char* const names[4] = {"G", "D", "A", "E"};
    // These tests run in the same order as the clicks in mouseDown, so the tooltip names what a
    // click there would do.
    if (const int k = stringButtonAt(p); k >= 0)
        return juce::String("Play every note on the ") + names[k] + " string";
    if (onAutoButton(p)) return "Auto: the violin picks the string for each note";
    if (inBowArea(p))
        return "Drag the bow along the string: near the fingerboard is sweet, near the bridge is bright";
    // An empty string shows no tooltip.
    return {};
}

} // namespace ostria
