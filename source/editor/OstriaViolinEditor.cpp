/*
 * Hosts the editor content at a fixed logical width and scales it as a whole to the window.
 * applySizeRule derives resize limits, aspect ratio and size from the stored uiScale, the
 * content's height and the room on the screen. resized applies the scale as a transform and stores
 * it back unless the size was forced by the screen. The rule runs again when the content's height
 * changes, when fitInto gives a room, or when the editor lands on a display whose room differs.
 */
#include "OstriaViolinEditor.h"

#include "EditorFactory.h"
#include "ScreenFit.h"

namespace ostria
{

juce::AudioProcessorEditor* createViolinEditor(OstriaViolinProcessor& processor)
{
    return new OstriaViolinEditor(processor);
}

OstriaViolinEditor::OstriaViolinEditor(OstriaViolinProcessor& p)
    : AudioProcessorEditor(p), processor(p), faces(gui::Faces::shared()),
      content(std::make_unique<EditorContent>(p))
{
    addAndMakeVisible(*content);
    processor.onPresetChanged = [this] { content->refreshPresetLabel(); };
    setResizable(true, true);
    applySizeRule();
    content->onHeightChanged = [this] { applySizeRule(); };
}

OstriaViolinEditor::~OstriaViolinEditor()
{
    // Cleared before the content goes, so a preset change can no longer reach a destroyed label.
    processor.onPresetChanged = {};
    content.reset();
    faces.reset();
}

std::optional<juce::Rectangle<int>> OstriaViolinEditor::roomOnScreen() const
{
    // A room given through fitInto overrides the displays.
    if (givenRoom) return givenRoom;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty()) return std::nullopt;
    // The display under the editor once it is showing, else the primary one.
    const auto* display =
        isShowing() ? displays.getDisplayForRect(getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr) return std::nullopt;
    return display->userArea;
}

void OstriaViolinEditor::applySizeRule()
{
    const int h = content->getHeight();
    const float stored = juce::jlimit(minScale, maxScale, processor.uiScale.load());
    const auto room = roomOnScreen();
    lastRoom = room;
    // largest is the scale that fits the room, capped at maxScale. smallest never exceeds it, even
    // on a tiny screen.
    const float largest = room ? gui::scaleToFit(*room, {EditorContent::width, h}, {}, maxScale) : maxScale;
    const float smallest = std::min(minScale, largest);
    const float scale = std::min(stored, largest);
    // A size forced by the screen leaves the player's own scale kept for a larger screen.
    const juce::ScopedValueSetter<bool> fitting(sizingToFit, scale < stored);
    setResizeLimits(int(smallest * float(EditorContent::width)), int(smallest * float(h)),
                    juce::roundToInt(largest * float(EditorContent::width)),
                    juce::roundToInt(largest * float(h)));
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio(double(EditorContent::width) / double(h));
    setSize(juce::roundToInt(float(EditorContent::width) * scale), juce::roundToInt(float(h) * scale));
}

void OstriaViolinEditor::fitInto(juce::Rectangle<int> room)
{
    givenRoom = room;
    applySizeRule();
}

void OstriaViolinEditor::parentHierarchyChanged()
{
    // A host's window puts the editor on a display that may offer less room than the main one.
    if (content == nullptr || givenRoom || !isShowing()) return;
    // Re-sizes only when the room differs from the one last used.
    if (roomOnScreen() != lastRoom) applySizeRule();
}

void OstriaViolinEditor::resized()
{
    if (content == nullptr) return;
    // The scale is the window width over 1000; it is stored clamped, and only for sizes the player
    // chose.
    const float s = float(getWidth()) / 1000.0f;
    content->setTransform(juce::AffineTransform::scale(s));
    if (!sizingToFit) processor.uiScale.exchange(juce::jlimit(minScale, maxScale, s));
}

} // namespace ostria
