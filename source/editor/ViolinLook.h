#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria::gui
{

// The editor's colours and the drawing of its knobs, sliders, buttons and menus: dark warm browns with
// an amber accent. A control opts into a variant by carrying a key in its property set: "slim" on a
// slider, "pill" or "plain" on a button (only the key's presence counts).
class ViolinLook : public juce::LookAndFeel_V4
{
  public:
    ViolinLook();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void preparePopupMenuWindow(juce::Component& window) override;
    int getPopupMenuBorderSize() override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Font getLabelFont(juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Menu items are never wider than this (logical pixels): a longer name is shortened with an ellipsis.
    static constexpr int maxMenuItemWidth = 360;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    // Tooltips: cream text on the value bubble's brown, wrapped at maxTooltipWidth.
    static constexpr float maxTooltipWidth = 300.0f;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
};

} // namespace ostria::gui
