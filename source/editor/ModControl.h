#pragma once

#include "OstriaViolinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace ostria
{

// The large mod-wheel control: a vertical bow whose hair lights up from the bottom as "mod_wheel" rises,
// a trail of the wheel's recent positions, a five-word scale, and a PRESS / VIBRATO switch below that
// chooses what the wheel does ("bow_control"). Title and scale follow "bow_control" from anywhere.
class ModControl : public juce::Component, public juce::TooltipClient
{
  public:
    explicit ModControl(OstriaViolinProcessor& processor);
    ~ModControl() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    juce::String getTooltip() override;
    // One 30 Hz display tick: follows the published wheel position, its trail and "bow_control".
    void tick();

    float shownValue() const { return value; }

    static constexpr int historySize = 48;

  private:
    bool onSwitch(juce::Point<int> p) const;
    void setBowControl(int choice);
    // The bow standing in the control, its hair lit from the foot (at yb) up to the value over the
    // travel L, the trail of the recent positions beside it and the frog below.
    void paintBow(juce::Graphics& g, float cx, float L, float yb) const;
    // The PRESS / VIBRATO switch along the foot, lit for the bow control mode.
    void paintSwitch(juce::Graphics& g, int mode) const;

    OstriaViolinProcessor& processor;
    juce::RangedAudioParameter& modWheel;
    juce::RangedAudioParameter& bowControl;
    const std::atomic<float>& bowControlValue;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float value = 0.0f;
    float dragStartValue = 0.0f;
    bool dragging = false;
    int lastBowControl = -1;
    int lastOtherMode = 0; // the last choice that was neither mod-wheel bow (2) nor pressure (6)
    std::array<float, historySize> history{};
    int historyIndex = 0; // slot written next, which is also the oldest entry

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModControl)
};

} // namespace ostria
