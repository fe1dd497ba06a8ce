#pragma once

#include "EditorContent.h"
#include "Faces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ostria
{

// The processor's editor: one editor content, scaled uniformly to the window, between 0.75 and 2 times
// its logical size; the scale is kept in the processor and saved with its state.
class OstriaViolinEditor : public juce::AudioProcessorEditor
{
  public:
    static constexpr float minScale = 0.75f, maxScale = 2.0f;

    explicit OstriaViolinEditor(OstriaViolinProcessor& processor);
    ~OstriaViolinEditor() override;

    void resized() override;

    EditorContent& getContent() { return *content; }

  private:
    void applySizeRule();

    OstriaViolinProcessor& processor;
    std::shared_ptr<gui::Faces> faces;
    std::unique_ptr<EditorContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OstriaViolinEditor)
};

} // namespace ostria
