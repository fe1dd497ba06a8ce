#pragma once

#include "EditorContent.h"
#include "Faces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace ostria
{

// The processor's editor: one editor content, scaled uniformly to the window, between 0.75 and 2 times
// its logical size; the scale is kept in the processor and saved with its state. It never grows past
// the room its screen offers: the largest scale that fits is taken when the kept one does not.
class OstriaViolinEditor : public juce::AudioProcessorEditor
{
  public:
    static constexpr float minScale = 0.75f, maxScale = 2.0f;

    explicit OstriaViolinEditor(OstriaViolinProcessor& processor);
    ~OstriaViolinEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

    // The room the editor may take on screen, given by a window that knows its own decoration; without
    // it the editor takes the usable area of the display that holds it.
    void fitInto(juce::Rectangle<int> room);

    EditorContent& getContent() { return *content; }

  private:
    void applySizeRule();
    std::optional<juce::Rectangle<int>> roomOnScreen() const;

    OstriaViolinProcessor& processor;
    std::shared_ptr<gui::Faces> faces;
    std::unique_ptr<EditorContent> content;
    std::optional<juce::Rectangle<int>> givenRoom;
    std::optional<juce::Rectangle<int>> lastRoom;
    bool sizingToFit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OstriaViolinEditor)
};

} // namespace ostria
