/*
 * Tests, with GoogleTest, a combo box that lists a device manager's audio outputs and switches
 * between them, its place on the settings page, and the layout of a copy notice. A fake device
 * type reports three output names, one of them empty, and opens a silent stub device for any
 * non-empty name; the fixture makes it the manager's current type. Each test first opens a device
 * through open(), then builds the selector on the manager and reads the box through items(), which
 * pairs each item id with its text. Item ids follow list positions from 1, so the empty name
 * leaves id 2 unused, while the more-settings id only runs the callback and the box returns to the
 * open device.
 */
#include "AudioOutputSelector.h"
#include "CopyWarning.h"
#include "EditorFixture.h"
#include "EditorLayout.h"
#include "StubAudioDevice.h"

#include <gtest/gtest.h>

namespace ostria
{
namespace
{
using namespace editortest;

// A device that opens and plays nothing.
struct SilentDevice : test::StubAudioDevice
{
    explicit SilentDevice(const juce::String& deviceName) : StubAudioDevice(deviceName, "Test", {"L", "R"}) {}
};

// A device type whose output list has an empty name in the middle.
struct TestDeviceType : juce::AudioIODeviceType
{
    TestDeviceType() : AudioIODeviceType("Test") {}
    void scanForDevices() override {}
    // No inputs; the empty output in the middle must be skipped without shifting Headphones off id
    // 3.
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray{"Speakers", "", "Headphones"};
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    // Devices are found by name in the output list, so an open Headphones is index 2; inputs and
    // null give -1.
    int getIndexOfDevice(juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr || asInput ? -1 : getDeviceNames(false).indexOf(d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override
    {
        // The empty name opens nothing, returning null.
        return output.isEmpty() ? nullptr : new SilentDevice(output);
    }
};

struct OutputSelector : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager manager;
    int settingsOpened = 0;

    OutputSelector()
    {
        manager.addAudioDeviceType(std::make_unique<TestDeviceType>());
        manager.setCurrentAudioDeviceType("Test", true);
    }
    void open(const juce::String& name)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        setup.useDefaultOutputChannels = true;
        // The manager returns an error string, empty on success; the assert stops only open(),
        // which then ends the calling test's checks through the recorded failure.
        ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), "");
    }
    static juce::StringArray items(juce::ComboBox& box)
    {
        juce::StringArray out;
        for (int i = 0; i < box.getNumItems(); ++i)
            out.add(juce::String(box.getItemId(i)) + " " + box.getItemText(i));
        return out;
    }
};

TEST_F(OutputSelector, ListsTheOutputsByPositionAndSelectsTheOpenOne)
{
    open("Headphones");
    gui::AudioOutputSelector selector(manager, [this] { ++settingsOpened; });
    auto& box = selector.box();
    EXPECT_EQ(items(box), (juce::StringArray{"1 Speakers", "3 Headphones", "1000 More audio settings..."}));
    EXPECT_EQ(box.getSelectedId(), 3);

    box.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(manager.getAudioDeviceSetup().outputDeviceName, "Speakers");
    EXPECT_EQ(box.getSelectedId(), 1);

    // A change made elsewhere (the full settings dialog) shows up in the list.
    open("Headphones");
    // Delivers the manager's change notice at once, so the selector can update without a running
    // message loop.
    manager.sendSynchronousChangeMessage();
    EXPECT_EQ(box.getSelectedId(), 3);
}

TEST_F(OutputSelector, MoreSettingsOpensTheDialogAndKeepsShowingTheDevice)
{
    open("Speakers");
    gui::AudioOutputSelector selector(manager, [this] { ++settingsOpened; });
    selector.box().setSelectedId(gui::AudioOutputSelector::moreSettingsId, juce::sendNotificationSync);
    EXPECT_EQ(settingsOpened, 1);
    // The box goes back to id 1, the Speakers still open.
    EXPECT_EQ(selector.box().getSelectedId(), 1);
    EXPECT_EQ(manager.getAudioDeviceSetup().outputDeviceName, "Speakers");

    gui::AudioOutputSelector withoutDialog(manager, {});
    withoutDialog.box().setSelectedId(gui::AudioOutputSelector::moreSettingsId, juce::sendNotificationSync);
    EXPECT_EQ(withoutDialog.box().getSelectedId(), 1);
}

TEST_F(OutputSelector, ChoosingWhileNoDeviceIsOpenOpensIt)
{
    manager.closeAudioDevice();
    gui::AudioOutputSelector selector(manager, {});
    // With no device open, nothing is selected and the id is 0.
    EXPECT_EQ(selector.box().getSelectedId(), 0);
    selector.box().setSelectedId(3, juce::sendNotificationSync);
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager.getCurrentAudioDevice()->getName(), "Headphones");
    EXPECT_EQ(selector.box().getSelectedId(), 3);
}

TEST_F(OutputSelector, TheStandalonesSettingsPageEndsWithIt)
{
    auto processor = makeProcessor();
    processor->deviceManager = &manager;
    processor->showAudioSettings = [this] { ++settingsOpened; };
    SettingsPage page(*processor);
    page.setBounds(layout::settingsPage);
    ASSERT_NE(page.outputSelector, nullptr);
    EXPECT_TRUE(page.outputSelector->isVisible());
    // The selector sits at y 44 * 6 + 48 = 312 on the settings page.
    EXPECT_EQ(page.outputSelector->getBounds(), juce::Rectangle<int>(662, 44 * 6 + 48, 286, 50));
    page.outputSelector->box().setSelectedId(gui::AudioOutputSelector::moreSettingsId,
                                             juce::sendNotificationSync);
    EXPECT_EQ(settingsOpened, 1);
}

TEST(CopyNotice, LaysOutItsTextLinkAndCloseButton)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int w, h;
        juce::Rectangle<int> close, link, message;
    };
    // Close is 28 square, 14 from the right edge and centred: 952 - 14 - 28 = 910, y (44 - 28) / 2
    // = 8. The link takes the 100 to its left (810), and the message fills 14 to 810, 796 wide; at
    // width 100 the link shrinks to 44 and the message to 0.
    const Case cases[] = {
        {952, 44, {910, 8, 28, 28}, {810, 6, 100, 32}, {14, 6, 796, 32}},
        {100, 44, {58, 8, 28, 28}, {14, 6, 44, 32}, {14, 6, 0, 32}},
        {20, 10, {0, -8, 28, 28}, {14, 6, 0, 0}, {14, 6, 0, 0}},
    };
    for (const auto& c : cases)
    {
        CopyWarning notice;
        notice.setSize(c.w, c.h);
        EXPECT_EQ(notice.closeButton.getBounds(), c.close) << c.w;
        EXPECT_EQ(notice.howToFix.getBounds(), c.link) << c.w;
        EXPECT_EQ(notice.message.getBounds(), c.message) << c.w;
    }
    CopyWarning notice;
    notice.setVisible(true);
    // Runs the close button's handler directly, as a click would.
    notice.closeButton.onClick();
    EXPECT_FALSE(notice.isVisible());
}

} // namespace
} // namespace ostria
