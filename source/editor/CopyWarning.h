#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostria
{

// The one-line notice that another copy of the plug-in is installed, with a link to the fix and a close
// button. Built hidden; the editor content fills and shows it when the copy check finds one.
class CopyWarning : public juce::Component
{
  public:
    static constexpr const char* helpPage = "https://quillmere.audio/violin/help/another-copy";

    // From this height on the notice lays its text out on several lines above the link.
    static constexpr int tallHeight = 80;

    CopyWarning();

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Label message;
    juce::HyperlinkButton howToFix;
    juce::TextButton closeButton;
};

} // namespace ostria
