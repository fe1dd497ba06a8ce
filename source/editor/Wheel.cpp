/*
 * Draws a pitch-bend or mod wheel and turns vertical drags into changes of one parameter through a
 * ParameterAttachment. Drawing and dragging derive the well and drum from the component's current
 * size, so they always agree. Between drags, tick copies the processor's published wheel position
 * (display slot 1 for pitch, 0 for mod) and repaints when it moves; during a drag the local value
 * leads instead. mouseDown opens a gesture, mouseDrag sends values inside it and mouseUp closes
 * it, so a drag reaches the host as one gesture; a double-click outside a drag sends its own
 * complete gesture.
 */
#include "Wheel.h"

#include "EditorLayout.h"
#include "Faces.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostria
{
namespace
{
// What the mod wheel moves under a bow control: the words under the wheel.
const char* wheelDrives(BowControl control)
{
    switch (control)
    {
    case BowControl::modWheel:
        return "BOW";
    case BowControl::modWheelPressure:
        return "PRESSURE";
    // Every bow control other than the two mod-wheel modes shows "VIBRATO".
    default:
        return "VIBRATO";
    }
}

// Well and drum geometry shared by drawing and dragging.
struct WheelGeometry
{
    // x centres the 30-pixel well: a 50-pixel-wide component gives x = 10. The drum sits 3 pixels
    // inside the well at top and bottom, hence wellHeight - 6, clamped at 0 so a very short
    // component draws an empty drum rather than a negative one.
    explicit WheelGeometry(const juce::Component& c)
        : width(float(c.getWidth())), x((width - 30.0f) * 0.5f),
          wellHeight(float(layout::wheel::wellBottom(c.getHeight()) - 2)),
          drumHeight(std::max(wellHeight - 6.0f, 0.0f)), drumCentre(5.0f + drumHeight * 0.5f)
    {
    }
    float width, x, wellHeight, drumHeight, drumCentre;
};

// Alphas built from value or a sine pass through here so the colour always gets an alpha in 0..1.
juce::Colour withAlphaClamped(juce::uint32 rgb, float alpha)
{
    return juce::Colour(rgb).withAlpha(std::clamp(alpha, 0.0f, 1.0f));
}

// The well and the drum, whose ribs slide with the phase like a turning drum and fade towards its edges.
void paintDrum(juce::Graphics& g, const WheelGeometry& geo, float phase)
{
    const float x = geo.x, ih = geo.drumHeight, cy = geo.drumCentre;
    g.setColour(juce::Colour(gui::colours::wheelWell));
    g.fillRoundedRectangle(x, 2.0f, 30.0f, geo.wellHeight, 7.0f);

    juce::ColourGradient drum(juce::Colour(gui::colours::drumEdge), 0.0f, 5.0f,
                              juce::Colour(gui::colours::drumEdge), 0.0f, 5.0f + ih, false);
    drum.addColour(0.5, juce::Colour(gui::colours::drumMiddle));
    g.setGradientFill(drum);
    g.fillRoundedRectangle(x + 3.0f, 5.0f, 24.0f, ih, 5.0f);

    const float pi = juce::MathConstants<float>::pi;
    for (int i = 0; i < 14; ++i)
    {
        // The 14 ribs are spread over half a turn of the drum and shifted by phase; std::fmod
        // keeps the sign of a negative argument, so the next line wraps it into 0..pi. Example: i
        // = 0, phase = -0.3 gives -0.3pi, wrapped to 0.7pi.
        float a = std::fmod((float(i) / 14.0f + phase) * pi, pi);
        if (a < 0.0f) a += pi;
        // A rib at angle a lands at cy - (ih/2)cos(a): a = 0 is the drum's top edge (y 5), a = pi
        // its bottom; sin(a) fades ribs to nothing at both edges.
        const float s = std::sin(a);
        const int row = int(cy - 0.5f * ih * std::cos(a));
        // Each rib is a dark line with a faint light line one pixel below it.
        g.setColour(withAlphaClamped(gui::colours::shadeColour, 0.55f * s));
        g.fillRect(juce::Rectangle<float>(x + 5.0f, float(row), 20.0f, 1.0f));
        g.setColour(withAlphaClamped(gui::colours::text, 0.1f * s));
        g.fillRect(juce::Rectangle<float>(x + 5.0f, float(row + 1), 20.0f, 1.0f));
    }
}
} // namespace

// The parameter id is dereferenced unchecked, so it must name a parameter in the tree;
// bowControlValue keeps a reference to the raw atomic and is read lock-free.
Wheel::Wheel(OstriaViolinProcessor& p, const char* parameterId, bool pitchBend)
    : processor(p), parameter(*p.parameterTree.getParameter(parameterId)),
      bowControlValue(p.rawValue(pBowControl)), isPitchBend(pitchBend)
{
    // The callback only repaints; the shown value comes from the processor's display slot in tick,
    // not from the parameter.
    attachment = std::make_unique<juce::ParameterAttachment>(parameter, [this](float) { repaint(); });
    setTitle(isPitchBend ? "Pitch Bend" : "Mod Wheel");
    setDescription(
        isPitchBend
            ? "Drag up or down to bend the pitch; it springs back when you let go. Double-click: the middle."
            : "Drag up for more vibrato (or more bow, when the bow follows the mod wheel). Double-click: "
              "zero.");
    setTooltip(isPitchBend ? "Pitch bend: drag up or down, it springs back to the middle"
                           : "Mod wheel: drag up for more vibrato, or more bow when the bow follows it");
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    // Starting from the published position makes the first paint show the wheel where it already
    // is.
    value = processor.display.wheelDisplay[isPitchBend ? 1 : 0].load(std::memory_order_relaxed);
    lastBowControl = bowControl();
}

Wheel::~Wheel()
{
    // The attachment, whose callback repaints this component, goes first, before any other member.
    attachment.reset();
}

BowControl Wheel::bowControl() const
{
    return chosen<BowControl>(bowControlValue.load(std::memory_order_relaxed));
}

juce::Rectangle<int> Wheel::subCaptionArea() const
{
    // Clipped to local bounds so the partial repaint never reaches outside the component.
    return layout::wheel::settingRepaint(layout::wheel::wellBottom(getHeight()), getWidth())
        .getIntersection(getLocalBounds());
}

void Wheel::send(float newValue)
{
    // Compared in the normalised 0..1 range; an unchanged value sends nothing, so a still mouse or
    // a repeated send(0) adds no host automation.
    if (!juce::approximatelyEqual(parameter.getValue(), parameter.convertTo0to1(newValue)))
        attachment->setValueAsPartOfGesture(newValue);
}

void Wheel::mouseDown(const juce::MouseEvent&)
{
    dragging = true;
    // Drags are relative to the value at mouseDown, so grabbing the wheel never makes it jump.
    dragStartValue = value;
    attachment->beginGesture();
}

void Wheel::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging) return;
    const int dy = e.getDistanceFromDragStartY();
    // travel is the usable height less 24 pixels: a height of 126 gives 100.
    const float travel = float(std::max(getHeight() - 2, 0) - 24);
    if (travel <= 0.0f) return; // too small to drag
    const float span = isPitchBend ? 2.0f : 1.0f;
    // Dragging up (negative dy) raises the value, and 2 × travel pixels cover the whole span.
    // Pitch example, travel 100: start 0, dy = -50 gives 0 + 50 × 2 / 200 = 0.5.
    value = std::clamp(dragStartValue - float(dy) * span / (2.0f * travel), isPitchBend ? -1.0f : 0.0f, 1.0f);
    send(value);
    repaint();
}

void Wheel::mouseUp(const juce::MouseEvent&)
{
    if (!dragging) return;
    // The pitch wheel sends 0 before endGesture, so the return to the middle belongs to the same
    // gesture.
    if (isPitchBend)
    {
        // The spring-back is a jump, not an animation.
        value = 0.0f;
        send(0.0f);
    }
    attachment->endGesture();
    dragging = false;
    repaint();
}

void Wheel::mouseDoubleClick(const juce::MouseEvent&)
{
    value = 0.0f;
    // Inside a drag the gesture is already open, so 0 goes into it; the next mouseDrag recomputes
    // from dragStartValue and overrides it.
    if (dragging)
        send(0.0f);
    else
        attachment->setValueAsCompleteGesture(0.0f);
    repaint();
}

void Wheel::tick()
{
    // While dragging, the local value leads; following the processor's published value, which can
    // trail the drag, would make the drum jitter.
    const float target =
        dragging ? value
                 : processor.display.wheelDisplay[isPitchBend ? 1 : 0].load(std::memory_order_relaxed);
    if (std::fabs(target - value) > 0.0001f)
    {
        value = target;
        repaint();
    }
    if (isPitchBend) return;
    // Only the mod wheel's sub-caption tells what the wheel does, and only three words of it differ.
    const auto b = bowControl();
    // Compares the words rather than the modes, so switching between two modes that both show
    // "VIBRATO" repaints nothing; only the sub-caption strip is repainted.
    if (std::strcmp(wheelDrives(b), wheelDrives(lastBowControl)) != 0) repaint(subCaptionArea());
    lastBowControl = b;
}

void Wheel::paint(juce::Graphics& g)
{
    const WheelGeometry geo(*this);
    const float x = geo.x, wh = geo.wellHeight, ih = geo.drumHeight, cy = geo.drumCentre;
    // Both wheels map their full range to phases -0.3..0.3: pitch -1..1 directly, mod 0..1 centred
    // on 0.5.
    paintDrum(g, geo, isPitchBend ? 0.6f * (0.5f * value) : 0.6f * (value - 0.5f));

    float indicatorY = 0.0f;
    juce::Colour indicator;
    if (isPitchBend)
    {
        // Short ticks on both sides of the well at its middle mark the pitch wheel's rest
        // position.
        const int yc = int(2.0f + wh * 0.5f);
        g.setColour(juce::Colour(gui::colours::textDimSoft));
        g.fillRect(juce::Rectangle<float>(x - 4.0f, float(yc), 3.0f, 1.0f));
        g.fillRect(juce::Rectangle<float>(x + 31.0f, float(yc), 3.0f, 1.0f));
        // Value 1 puts the bar at the drum's top, -1 at its bottom; its alpha rises from 0.55 at
        // the middle to 1 at either end.
        indicatorY = cy - value * ih * 0.5f;
        indicator = withAlphaClamped(gui::colours::text, 0.55f + 0.45f * std::fabs(value));
    }
    else
    {
        // Value 0 puts the bar at the drum's bottom (5 + ih), 1 at its top (5); the amber fill
        // runs from the bar down, and the glow outline, whose width grows to 2 with value, appears
        // only above 0.001.
        indicatorY = (5.0f + ih) - ih * value;
        if (value > 0.001f)
        {
            g.setGradientFill(juce::ColourGradient(juce::Colour(gui::colours::accentGlow), 0.0f, indicatorY,
                                                   juce::Colour(gui::colours::accentFill), 0.0f, 5.0f + ih,
                                                   false));
            g.fillRoundedRectangle(x + 3.0f, indicatorY, 24.0f, std::max(5.0f + ih - indicatorY, 0.0f), 5.0f);
            g.setColour(withAlphaClamped(gui::colours::accent, 0.25f + 0.5f * value));
            g.drawRoundedRectangle(x - 1.5f, 0.5f, 33.0f, std::max(wh + 3.0f, 0.0f), 8.5f, 1.0f + value);
        }
        // At value 0 this halo has alpha 0 and is invisible.
        g.setColour(withAlphaClamped(gui::colours::accent, 0.35f * value));
        g.fillRoundedRectangle(x + 2.0f, indicatorY - 4.0f, 26.0f, 8.0f, 4.0f);
        indicator = juce::Colour(gui::colours::wheelMark);
    }
    g.setColour(indicator);
    g.fillRoundedRectangle(x + 4.0f, indicatorY - 1.5f, 22.0f, 3.0f, 1.5f);

    // The well's outline is drawn last, over the drum and fill.
    g.setColour(juce::Colour(isPitchBend ? gui::colours::dialTicks : gui::colours::accentFill));
    g.drawRoundedRectangle(x, 2.0f, 30.0f, wh, 7.0f, 1.0f);

    paintCaptions(g, layout::wheel::wellBottom(getHeight()));
}

void Wheel::paintCaptions(juce::Graphics& g, int wellBottom)
{
    g.setFont(gui::makeFont(gui::styles::smallHeading));
    g.setColour(juce::Colour(isPitchBend ? gui::colours::textDim : gui::colours::accent));
    g.drawText(isPitchBend ? "PITCH" : "MOD", layout::wheel::name(wellBottom, getWidth()),
               juce::Justification::centred, false);

    juce::String sub;
    if (isPitchBend)
    {
        // Semitones are value × the raw bend_range, e.g. 0.5 × 2 gives "+1.0 st"; under 0.05 it
        // reads "0 st", and negative values carry juce::String's own minus sign. The bend_range
        // lookup is dereferenced unchecked.
        const float st = value * processor.parameterTree.getRawParameterValue("bend_range")->load();
        sub = std::fabs(st) < 0.05f ? juce::String("0 st")
                                    : (st > 0.0f ? "+" : "") + juce::String(st, 1) + " st";
    }
    else
    {
        sub = wheelDrives(bowControl());
    }
    g.setFont(gui::makeFont(gui::styles::wheelValue));
    g.setColour(juce::Colour(gui::colours::textDim));
    g.drawText(sub, layout::wheel::setting(wellBottom, getWidth()), juce::Justification::centred, false);
}

} // namespace ostria
