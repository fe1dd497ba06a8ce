#include "OutputNotice.h"

#include "Faces.h"
#include "Palette.h"

namespace ostria::gui
{

OutputNotice::OutputNotice() : juce::Button("No audio output")
{
    setTitle("No audio output");
    setTooltip("Nothing can sound: no audio output is open. Choose one in the settings (\"OUTPUT\"), or "
               "start the JACK server; the instrument connects as soon as it is there.");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setVisible(false);
}

OutputNotice::~OutputNotice()
{
    if (deviceManager != nullptr) deviceManager->removeChangeListener(this);
}

void OutputNotice::watch(juce::AudioDeviceManager* manager)
{
    if (deviceManager != nullptr) deviceManager->removeChangeListener(this);
    deviceManager = manager;
    if (deviceManager != nullptr) deviceManager->addChangeListener(this);
    refresh();
}

bool OutputNotice::deviceOpen() const
{
    auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
    return device != nullptr && device->isOpen();
}

void OutputNotice::setAllowed(bool isAllowed)
{
    allowed = isAllowed;
    refresh();
}

void OutputNotice::refresh()
{
    const bool show = allowed && deviceManager != nullptr && !deviceOpen();
    if (show != isVisible()) setVisible(show);
}

void OutputNotice::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const juce::Rectangle<float> r(0.5f, 0.5f, float(juce::jmax(getWidth() - 1, 0)),
                                   float(juce::jmax(getHeight() - 1, 0)));
    g.setColour(juce::Colour(highlighted ? colours::noticeFillHover : colours::noticeFill));
    g.fillRoundedRectangle(r, r.getHeight() * 0.5f);
    g.setColour(juce::Colour(colours::accent));
    g.drawRoundedRectangle(r, r.getHeight() * 0.5f, 1.3f);
    g.setFont(makeFont(styles::notice));
    g.drawText(juce::String::fromUTF8(text), getLocalBounds(), juce::Justification::centred, true);
}

} // namespace ostria::gui
