/*
 * A labelled combo box that lists the output devices of the current audio device type and switches
 * the AudioDeviceManager to the one picked. Its last entry calls the settings callback given at
 * construction. The selector listens to the manager and rebuilds the list on each change, so the
 * selection follows changes made elsewhere, such as in the settings. Item ids are device positions
 * plus one, and moreSettingsId is kept for the settings entry.
 */
#include "AudioOutputSelector.h"

#include "Faces.h"

namespace ostria::gui
{

AudioOutputSelector::AudioOutputSelector(juce::AudioDeviceManager& manager, std::function<void()> settings)
    : deviceManager(manager), openSettings(std::move(settings))
{
    outputLabel.setText("OUTPUT", juce::dontSendNotification);
    outputLabel.setJustificationType(juce::Justification::centredLeft);
    outputLabel.setFont(makeFont(styles::heading));
    outputBox.setTitle("Output");
    outputBox.setTextWhenNoChoicesAvailable("No output");
    outputBox.onChange = [this] { choose(); };
    // The listener added here is removed in the destructor, so the manager never calls back into a
    // destroyed selector.
    deviceManager.addChangeListener(this);
    fillList();
    addAndMakeVisible(outputLabel);
    addAndMakeVisible(outputBox);
}

AudioOutputSelector::~AudioOutputSelector()
{
    deviceManager.removeChangeListener(this);
}

void AudioOutputSelector::resized()
{
    outputLabel.setBounds(0, 0, getWidth(), 16);
    outputBox.setBounds(0, 20, getWidth(), 30);
}

void AudioOutputSelector::changeListenerCallback(juce::ChangeBroadcaster*)
{
    fillList();
}

void AudioOutputSelector::fillList()
{
    // dontSendNotification keeps the rebuild from firing onChange and so calling choose().
    outputBox.clear(juce::dontSendNotification);

    juce::AudioIODeviceType* type = nullptr;
    const auto& types = deviceManager.getAvailableDeviceTypes();
    for (auto* t : types)
        if (t->getTypeName() == deviceManager.getCurrentAudioDeviceType()) type = t;
    // When no type matches the current one, the names of the first available type are shown.
    if (type == nullptr && !types.isEmpty()) type = types.getFirst();

    if (type != nullptr)
    {
        // Ids are positions + 1, so an empty name in the list keeps the ids of the names after it.
        const auto names = type->getDeviceNames(false);
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty()) outputBox.addItem(names[i], i + 1);

        // With no open device nothing is selected, and a current name missing from the list
        // selects id 0, which is also nothing.
        if (deviceManager.getCurrentAudioDevice() != nullptr)
        {
            const auto current = deviceManager.getAudioDeviceSetup().outputDeviceName;
            const int index = names.indexOf(current);
            outputBox.setSelectedId(current.isNotEmpty() && index >= 0 ? index + 1 : 0,
                                    juce::dontSendNotification);
        }
    }
    outputBox.addSeparator();
    outputBox.addItem("More audio settings...", moreSettingsId);
}

void AudioOutputSelector::choose()
{
    const int id = outputBox.getSelectedId();
    if (id == moreSettingsId)
    {
        // Picking the settings entry would leave it shown as the selection, so the list is rebuilt
        // to show the current device again.
        fillList();
        if (openSettings) openSettings();
        return;
    }

    auto setup = deviceManager.getAudioDeviceSetup();
    const auto name = outputBox.getText();
    // The device is reopened only for a real device pick (id > 0) that differs from the current
    // one, or for any pick while no device is open.
    if (id > 0 && (name != setup.outputDeviceName || deviceManager.getCurrentAudioDevice() == nullptr))
    {
        setup.outputDeviceName = name;
        setup.useDefaultOutputChannels = true;
        const auto error = deviceManager.setAudioDeviceSetup(setup, true);
        if (error.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                   "Couldn't open " + name, error, "OK", this);
        // Rebuilding shows the device actually open now, so after a failure the box goes back to
        // it instead of naming the device that failed to open.
        fillList();
    }
}

} // namespace ostria::gui
