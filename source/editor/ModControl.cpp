/*
 * Draws and drives the large mod-wheel control. Drags above the foot set "mod_wheel" through a
 * ParameterAttachment, one gesture per drag. Clicks on the switch set "bow_control" either to
 * pressure or back to the last mode that was neither wheel-driven mode. tick() runs each display
 * tick: it reads the dragged value or the processor's published wheel position, plus the raw bow
 * control. It pushes the position into a ring buffer for the trail and repaints only while
 * something is still changing. paint reads value, lastBowControl and that ring buffer; the
 * attachment's callback just repaints.
 */
#include "ModControl.h"

#include "EditorLayout.h"
#include "Faces.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// The two bow controls in which the mod wheel drives the bow; in every other the wheel adds vibrato.
constexpr int bowFollowsWheel = int(BowControl::modWheel);
// Compared with the rounded raw "bow_control" value in tick, paint and the tooltip.
constexpr int wheelPresses = int(BowControl::modWheelPressure);

const char* const switchTip =
    "PRESS: the keys set how loud (velocity or MPE pressure); the mod wheel sets how hard the bow presses on "
    "the "
    "string: up = a heavier, denser, brighter tone. Most of the travel stays clean; the top adds grit.\n"
    "VIBRATO: the mod wheel adds vibrato on top of the Vibrato knob; the bow then follows the keyboard "
    "(velocity "
    "or MPE pressure).\n"
    "Click to switch. The Vibrato knob is always its own control, so you can automate both. (For swells, set "
    "Bow "
    "Control to Mod Wheel on the gear page: then the wheel moves the bow.)";

// Scale words from bottom to top for each mode.
const char* const dynamicsWords[5] = {"pp", "p", "mf", "f", "ff"};
// Empty words leave the second and fourth marks unlabelled, so these scales name only the bottom,
// middle and top.
const char* const pressureWords[5] = {"as set", "", "firm", "", "heavy"};
const char* const vibratoWords[5] = {"still", "", "some", "", "wide"};
} // namespace

// The raw bow-control atomic is held by reference so each tick reads it without the parameter
// object. value starts at the published wheel position, so the first paint already shows it.
// lastBowControl starts at -1, so the first tick always repaints.
ModControl::ModControl(OstriaViolinProcessor& p)
    : processor(p), modWheel(*p.parameterTree.getParameter(kParameters[pModWheel].id)),
      bowControl(*p.parameterTree.getParameter(kParameters[pBowControl].id)),
      bowControlValue(p.rawValue(pBowControl))
{
    attachment = std::make_unique<juce::ParameterAttachment>(modWheel, [this](float) { repaint(); });
    setTitle("Mod Wheel");
    setDescription(
        "The mod wheel, large. The switch: PRESS = the mod wheel presses the bow harder, VIBRATO = it "
        "adds vibrato.");
    value = processor.display.wheelDisplay[0].load(std::memory_order_relaxed);
}

ModControl::~ModControl()
{
    // Drops the attachment, and with it the repaint callback, first in the destructor body.
    attachment.reset();
}

bool ModControl::onSwitch(juce::Point<int> p) const
{
    return layout::modSwitch(getWidth(), getHeight()).contains(p);
}

void ModControl::setBowControl(int choice)
{
    // Wrapped in its own gesture so the host records one edit. lastBowControl is set at once so
    // title and switch update before the next tick.
    bowControl.beginChangeGesture();
    bowControl.setValueNotifyingHost(bowControl.convertTo0to1(float(choice)));
    bowControl.endChangeGesture();
    lastBowControl = choice;
    repaint();
}

juce::String ModControl::getTooltip()
{
    // The pointer's place comes first; off the switch, the text follows the current mode.
    if (onSwitch(getMouseXYRelative())) return switchTip;
    if (lastBowControl == wheelPresses)
        return "Bow pressure: up = the bow presses harder (denser, brighter, grit near the top), down = as "
               "set. The "
               "keys still set how loud.";
    if (lastBowControl == bowFollowsWheel)
        return "Dynamics: the mod wheel controls the bow. Up = louder and more intense, down = softer. Draw "
               "it as "
               "automation for swells.";
    return "Vibrato from the mod wheel, added to the Vibrato knob. Click PRESS below to let the mod wheel "
           "press the "
           "bow instead.";
}

void ModControl::mouseDown(const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    if (onSwitch(pos))
    {
        const auto area = layout::modSwitch(getWidth(), getHeight());
        // r is the click's fraction across the switch. Left of modSwitchPressShare chooses
        // pressure, the rest restores lastOtherMode. Example: switch 200 wide at x 12, share 0.5,
        // click at x 72 gives r 0.3, so PRESS.
        const float r = float(pos.x - area.getX()) / float(area.getWidth());
        setBowControl(r < layout::modSwitchPressShare ? wheelPresses : lastOtherMode);
        return;
    }
    // Clicks in the bottom 50 pixels outside the switch are ignored rather than starting a drag.
    if (pos.y > getHeight() - 50) return;
    dragging = true;
    dragStartValue = value;
    attachment->beginGesture();
}

void ModControl::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging) return;
    // The same travel as L in paint, so dragging the full travel moves value from 0 to 1. Example:
    // height 400 gives 268; dragging up 67 pixels from 0.25 gives 0.5. Upward drags have negative
    // Y distance, hence the subtraction.
    const float travel = float(getHeight() - 132);
    if (travel <= 0.0f) return; // too small to drag
    value = std::clamp(dragStartValue - float(e.getDistanceFromDragStartY()) / travel, 0.0f, 1.0f);
    // Sends only when the parameter differs, so a drag held past either end sends nothing more.
    if (!juce::approximatelyEqual(modWheel.getValue(), modWheel.convertTo0to1(value)))
        attachment->setValueAsPartOfGesture(value);
    repaint();
}

void ModControl::mouseUp(const juce::MouseEvent&)
{
    if (!dragging) return;
    attachment->endGesture();
    dragging = false;
}

void ModControl::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Reset to 0 goes into the open drag gesture when there is one, else it is sent as a whole
    // gesture of its own.
    if (e.y > getHeight() - 50) return; // the switch takes two plain clicks
    value = 0.0f;
    if (dragging)
    {
        if (!juce::approximatelyEqual(modWheel.getValue(), modWheel.convertTo0to1(0.0f)))
            attachment->setValueAsPartOfGesture(0.0f);
    }
    else
    {
        attachment->setValueAsCompleteGesture(0.0f);
    }
    repaint();
}

void ModControl::tick()
{
    // The float parameter is rounded to the integer mode the comparisons use.
    const int b = int(std::lround(bowControlValue.load(std::memory_order_relaxed)));
    // Remembers the last mode that is neither wheel-driven one, so the switch's VIBRATO side can
    // return to it.
    if (b != bowFollowsWheel && b != wheelPresses) lastOtherMode = b;
    // While dragging, the local value wins over the published position, which may lag.
    const float t = dragging ? value : processor.display.wheelDisplay[0].load(std::memory_order_relaxed);
    // The slot before historyIndex holds the previous tick's entry. After the advance,
    // historyIndex points at the oldest.
    const float newest = history[size_t((historyIndex + historySize - 1) % historySize)];
    history[size_t(historyIndex)] = t;
    historyIndex = (historyIndex + 1) % historySize;
    const float oldest = history[size_t(historyIndex)];
    // Keep repainting until the whole trail has settled.
    if (std::fabs(t - value) > 0.0001f || b != lastBowControl || std::fabs(t - newest) > 0.0001f ||
        std::fabs(oldest - t) > 0.0001f)
    {
        value = t;
        lastBowControl = b;
        repaint();
    }
}

void ModControl::paint(juce::Graphics& g)
{
    const float W = float(getWidth()), H = float(getHeight());
    const float cx = W * 0.5f;
    // L is the travel and yb the foot. Example: height 400 gives L 268 and yb 320. The scale words
    // then sit at y 320, 253, 186, 119 and 52, matching the track drawn from 52 over L.
    const float L = H - 132.0f;
    const float yb = H - 80.0f;
    const float v = value;
    const int mode = lastBowControl;

    g.setColour(juce::Colour(gui::colours::textCaption));
    g.setFont(gui::makeFont(gui::styles::value));
    // Before the first tick mode is -1, which shows the vibrato title and words.
    g.drawText(mode == bowFollowsWheel ? "D Y N A M I C S"
               : mode == wheelPresses  ? "P R E S S U R E"
                                       : "V I B R A T O",
               layout::panelTitle(getLocalBounds()).toFloat(), juce::Justification::centred, false);

    paintBow(g, cx, L, yb);

    const char* const* words = mode == bowFollowsWheel ? dynamicsWords
                               : mode == wheelPresses  ? pressureWords
                                                       : vibratoWords;
    // Lights the nearest of the five marks: v 0.6 gives round(2.4) = 2, the middle word.
    const int nearest = int(std::lround(4.0f * v));
    for (int i = 0; i < 5; ++i)
    {
        const float yi = yb - float(i) * L / 4.0f;
        const bool lit = i == nearest;
        g.setFont(gui::makeFont(lit ? gui::styles::value.strong() : gui::styles::value));
        g.setColour(juce::Colour(lit ? gui::colours::accent : gui::colours::textDim));
        g.drawText(words[i], juce::Rectangle<float>(cx + 8.0f, yi - 7.0f, 40.0f, 14.0f),
                   juce::Justification::centredLeft, false);
    }

    paintSwitch(g, mode);
}

void ModControl::paintBow(juce::Graphics& g, float cx, float L, float yb) const
{
    const float H = float(getHeight());
    const float v = value;
    // fy is the top of the lit hair and fh its height. Both are 0 at v = 0, leaving the hair
    // unlit.
    const float fy = yb - v * L, fh = v * L;
    const juce::Colour amber(gui::colours::accent);

    g.setColour(juce::Colour(gui::colours::modStick));
    g.fillRoundedRectangle(cx - 5.0f, 48.0f, 3.0f, L + 30.0f, 1.5f);
    juce::Path tip;
    tip.addTriangle(cx - 5.0f, 48.0f, cx - 2.0f, 48.0f, cx - 11.0f, 38.0f);
    g.setColour(juce::Colour(gui::colours::modStickTip));
    g.fillPath(tip);

    g.setColour(juce::Colour(gui::colours::modTrack));
    g.fillRoundedRectangle(cx - 22.0f, 52.0f, 12.0f, L, 4.0f);

    // Three widening rectangles at 0.1·v alpha overlap into a soft glow that strengthens as the
    // wheel rises.
    g.setColour(amber.withAlpha(std::clamp(0.1f * v, 0.0f, 1.0f)));
    g.fillRoundedRectangle(cx - 25.0f, fy - 2.0f, 18.0f, fh + 4.0f, 6.0f);
    g.fillRoundedRectangle(cx - 27.0f, fy - 2.0f, 22.0f, fh + 4.0f, 6.0f);
    g.fillRoundedRectangle(cx - 29.0f, fy - 2.0f, 26.0f, fh + 4.0f, 6.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(gui::colours::text), 0.0f, fy,
                                           juce::Colour(gui::colours::modLevelBottom), 0.0f, yb, false));
    g.fillRoundedRectangle(cx - 21.0f, fy, 10.0f, fh, 3.0f);

    // Every third trail entry, from oldest (k = 0) to newest. Alpha rises from 0.04 toward 0.34,
    // so recent positions show brighter.
    for (int k = 0; k < historySize; k += 3)
    {
        const float s = history[size_t((historyIndex + k) % historySize)];
        g.setColour(amber.withAlpha(0.04f + 0.3f * float(k) / float(historySize)));
        g.fillRect(juce::Rectangle<float>(cx - 33.0f, yb - s * L - 1.0f, 6.0f, 2.0f));
    }

    g.setColour(juce::Colour(gui::colours::modLevelCap));
    g.fillRoundedRectangle(cx - 26.0f, fy - 3.0f, 20.0f, 6.0f, 3.0f);

    g.setColour(juce::Colour(gui::colours::modFrog));
    g.fillRoundedRectangle(cx - 24.0f, H - 74.0f, 27.0f, 20.0f, 5.0f);
    g.setColour(amber);
    g.drawRoundedRectangle(cx - 24.0f, H - 74.0f, 27.0f, 20.0f, 5.0f, 1.0f);
    g.fillEllipse(cx - 13.5f, H - 67.0f, 6.0f, 6.0f);
}

void ModControl::paintSwitch(juce::Graphics& g, int mode) const
{
    const float H = float(getHeight());
    const auto switchArea = layout::modSwitch(getWidth(), getHeight()).toFloat();
    const float sw = switchArea.getWidth(), press = layout::modSwitchPressShare;
    g.setColour(juce::Colour(gui::colours::modSwitchWell));
    g.fillRoundedRectangle(switchArea, 14.0f);
    const bool pressActive = mode == wheelPresses;
    // VIBRATO is lit for every mode but the two wheel-driven ones. With the wheel driving the bow,
    // neither half is lit.
    const bool vibratoActive = mode != wheelPresses && mode != bowFollowsWheel;
    g.setColour(juce::Colour(gui::colours::modSwitchOn));
    if (pressActive)
        g.fillRoundedRectangle(14.0f, H - 44.0f, std::max(press * sw - 4.0f, 0.0f), 24.0f, 12.0f);
    if (vibratoActive)
        g.fillRoundedRectangle(12.0f + press * sw + 2.0f, H - 44.0f,
                               std::max((1.0f - press) * sw - 4.0f, 0.0f), 24.0f, 12.0f);
    g.setColour(juce::Colour(gui::colours::accentStrong));
    g.drawRoundedRectangle(switchArea, 14.0f, 1.0f);

    const auto word = [&](const char* text, bool active, float x, float width)
    {
        g.setFont(gui::makeFont(active ? gui::styles::endLabel.strong() : gui::styles::endLabel));
        g.setColour(juce::Colour(active ? gui::colours::textSwitchOn : gui::colours::textDim));
        // Lets a label shrink to 70 % of its height on one line rather than being cut.
        g.drawFittedText(text,
                         juce::Rectangle<int>(juce::roundToInt(x), juce::roundToInt(H - 46.0f),
                                              juce::roundToInt(std::max(width, 0.0f)), 28),
                         juce::Justification::centred, 1, 0.7f);
    };
    word("PRESS", pressActive, 15.0f, press * sw - 6.0f);
    word("VIBRATO", vibratoActive, 12.0f + press * sw + 3.0f, (1.0f - press) * sw - 6.0f);
}

} // namespace ostria
