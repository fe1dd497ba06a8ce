#pragma once

#include "OstriaViolinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria
{

// The on-screen pitch-bend or mod wheel: a ribbed drum in a dark well with captions below. A drag moves
// the parameter as one gesture; the pitch wheel springs back to the middle on release; a double-click
// sets 0. Between drags it shows the position the processor last applied, so hardware wheels show too.
class Wheel : public juce::Component, public juce::SettableTooltipClient
{
  public:
    Wheel(OstriaViolinProcessor& processor, const char* parameterId, bool isPitchBend);
    ~Wheel() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    // One 30 Hz display tick: follows the published wheel position and what the mod wheel does.
    void tick();

    float shownValue() const { return value; }

  private:
    void send(float newValue);
    BowControl bowControl() const;
    juce::Rectangle<int> subCaptionArea() const;
    // Under the well: the wheel's name, and below it the bend in semitones or what the mod wheel moves.
    void paintCaptions(juce::Graphics& g, int wellBottom);

    OstriaViolinProcessor& processor;
    juce::RangedAudioParameter& parameter;
    const std::atomic<float>& bowControlValue;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    const bool isPitchBend;
    float value = 0.0f;
    float dragStartValue = 0.0f;
    bool dragging = false;
    BowControl lastBowControl = BowControl::mpePressure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Wheel)
};

} // namespace ostria
