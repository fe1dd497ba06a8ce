#pragma once

#include "OstriaViolinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria
{

// The four strings seen from above with the bow across them. Dragging the bow sets "contact" (from the
// fingerboard end of the bowing zone to the bridge); the G, D, A, E and "Auto" buttons set "string". The
// strings that sound shimmer with the levels the audio path publishes, and a status line names the note,
// its string and the bow direction.
class StringView : public juce::Component, public juce::TooltipClient
{
  public:
    explicit StringView(OstriaViolinProcessor& processor);
    ~StringView() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint(juce::Graphics&) override;
    // One 30 Hz display tick: the strings' shown levels follow the published ones.
    void tick();
    // What the string button, the Auto button or the bow area under the pointer does.
    juce::String getTooltip() override;
    juce::String tooltipAt(juce::Point<float> p) const;

    // Note name with sharps and octave, MIDI note 60 = "C4".
    static juce::String noteName(int midiNote);

  private:
    // Geometry from the component's size (see the .cpp).
    float stringLength() const;
    float bowAreaHeight() const;
    float stringY(int k) const;
    float bowX() const;
    float contactAt(float x) const;
    bool inBowArea(juce::Point<float> p) const;
    int stringButtonAt(juce::Point<float> p) const; // 0..3, or -1
    bool onAutoButton(juce::Point<float> p) const;
    void followMouse(float x);
    // The painting's steps, back to front: each string with its level and its button; the bow's hair
    // and stick; the contact rail with its three zones; the title with the bowed note and direction.
    void paintStrings(juce::Graphics& g, int bowed) const;
    void paintBow(juce::Graphics& g) const;
    void paintContactRail(juce::Graphics& g) const;
    void paintStatus(juce::Graphics& g, int bowed) const;

    OstriaViolinProcessor& processor;
    juce::RangedAudioParameter& contactParameter;
    std::unique_ptr<juce::ParameterAttachment> contactAttachment, stringAttachment;
    float contact = 0.5f;
    int stringChoice = 0;
    bool dragging = false;
    float shownLevel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StringView)
};

} // namespace ostria
