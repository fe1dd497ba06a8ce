#include "OstriaViolinEditor.h"

namespace ostria
{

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
    processor.onPresetChanged = {};
    content.reset();
    faces.reset();
}

void OstriaViolinEditor::applySizeRule()
{
    const int h = content->getHeight();
    const float scale = juce::jlimit(minScale, maxScale, processor.uiScale.load());
    setResizeLimits(750, int(minScale * float(h)), 2000, int(maxScale * float(h)));
    if (auto* bounds = getConstrainer()) bounds->setFixedAspectRatio(1000.0 / double(h));
    setSize(juce::roundToInt(1000.0f * scale), juce::roundToInt(float(h) * scale));
}

void OstriaViolinEditor::resized()
{
    if (content == nullptr) return;
    const float s = float(getWidth()) / 1000.0f;
    content->setTransform(juce::AffineTransform::scale(s));
    processor.uiScale.exchange(juce::jlimit(minScale, maxScale, s));
}

} // namespace ostria
