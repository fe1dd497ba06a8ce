// The editor's face as a player meets it: notices that never cover a control, the preset name drawn
// whole on one line, tooltips on every control and clear of the value bubble.
#include "EditorFixture.h"
#include "EditorTestSupport.h"
#include "editor/EditorLayout.h"

#include "../support/StubAudioDevice.h"

#include <gtest/gtest.h>

#include <set>

namespace ostria
{
namespace
{
using namespace editortest;

struct Face : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // A 4000 by 3000 screen area for the editors these tests open; the audio device manager comes
    // next so that it is destroyed after the processor and editor, which are declared below it.
    ScopedScreen screen{{0, 0, 4000, 3000}};
    juce::AudioDeviceManager manager; // outlives every editor that watches it
    std::unique_ptr<OstriaViolinProcessor> processor;
    std::unique_ptr<OstriaViolinEditor> editor;

    // Closes the editor only when a test made a processor; a test that never opens one leaves both
    // pointers null.
    ~Face() override
    {
        if (processor != nullptr) closeEditor(*processor, editor);
    }
    // showKeys is set on the new processor before reopen builds the editor, so the editor reads it
    // as it is constructed.
    EditorContent& open(juce::AudioProcessor::WrapperType type)
    {
        processor = makeProcessor(type);
        processor->showKeys = true;
        return reopen();
    }
    // Any open editor is closed before a new one is built on the same processor, so settings made
    // on the processor in between, such as its deviceManager, are seen when the new editor is
    // constructed.
    EditorContent& reopen()
    {
        closeEditor(*processor, editor);
        editor = std::make_unique<OstriaViolinEditor>(*processor);
        return editor->getContent();
    }
};

// Every control the player can see, in content coordinates: the visible components that take clicks,
// and the whole line (name and value text) of each settings row while the page shows.
std::vector<std::pair<juce::String, juce::Rectangle<int>>> controlAreas(EditorContent& content,
                                                                        const juce::Component& except)
{
    // Each entry pairs a name for failure messages (the title, or the component ID when there is
    // no title) with an area in content coordinates.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> areas;
    std::function<void(juce::Component&)> walk = [&](juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            // A hidden component is skipped together with all its children, because walk is never
            // called on it; the excepted notice, the art band and the tooltip window are never
            // counted as controls.
            if (!c->isVisible() || c == &except || c == &content.artBand || c == &content.tooltipWindow)
                continue;
            // The settings page itself would span all its rows, so it is not listed; its children
            // are still walked, and its rows are added in full below.
            if (c != &content.settingsPage)
                areas.emplace_back(c->getTitle().isNotEmpty() ? c->getTitle() : c->getComponentID(),
                                   content.getLocalArea(&parent, c->getBounds()));
            walk(*c);
        }
    };
    walk(content);
    if (content.settingsPage.isVisible())
        for (size_t n = 0; n < content.settingsPage.rows.size(); ++n)
            areas.emplace_back(content.settingsPage.rows[n]->label,
                               content.getLocalArea(&content.settingsPage, content.settingsPage.rowArea(n)));
    return areas;
}

TEST_F(Face, TheOtherCopyNoticeCoversNoControlOnEitherPage)
{
    auto& content = open(juce::AudioProcessor::wrapperType_VST3);
    content.copyWarning.message.setText("Another copy of the violin (0.9.0) is installed in "
                                        "/home/player/Library/Audio/Plug-Ins/VST3. Your music software may "
                                        "load it instead of this one (1.0.0).",
                                        juce::dontSendNotification);
    content.copyWarning.setVisible(true);
    // Main page, then settings page, then main page again, so the notice is also checked after
    // coming back from the settings.
    for (bool settings : {false, true, false})
    {
        SCOPED_TRACE(settings ? "settings page" : "main page");
        // Clicks only when the page shown differs from the one wanted, since each click toggles
        // the button.
        if (settings != content.settingsButton.getToggleState()) click(content.settingsButton);
        ASSERT_TRUE(content.copyWarning.isVisible());
        const auto notice = content.copyWarning.getBounds();
        EXPECT_TRUE(content.getLocalBounds().contains(notice));
        const auto areas = controlAreas(content, content.copyWarning);
        // Requires a real set of controls, so that the overlap loop cannot pass by finding
        // nothing.
        EXPECT_GT(areas.size(), 12u);
        for (const auto& [name, area] : areas)
            EXPECT_FALSE(area.intersects(notice)) << name << " " << area.toString();
        // Its own parts stay inside it, the text with room for its lines.
        for (auto* part : content.copyWarning.getChildren())
            EXPECT_TRUE(content.copyWarning.getLocalBounds().contains(part->getBounds()));
        EXPECT_GE(content.copyWarning.message.getWidth(), 200);
    }
}

TEST_F(Face, TheNoOutputLineShowsWhileNoDeviceIsOpenAndOpensTheSettings)
{
    processor = makeProcessor(juce::AudioProcessor::wrapperType_Standalone);
    // The manager has no device types yet, so no device is open when the editor is built.
    processor->deviceManager = &manager;
    auto& shown = reopen();
    auto& notice = shown.outputNotice;
    ASSERT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.getButtonText(), "No audio output");
    for (const auto& [name, area] : controlAreas(shown, notice))
        EXPECT_FALSE(area.intersects(notice.getBounds())) << name;

    // Calls the handler directly instead of simulating a click on the line.
    notice.onClick();
    EXPECT_TRUE(shown.settingsPage.isVisible());
    EXPECT_TRUE(shown.settingsButton.getToggleState());
    EXPECT_FALSE(notice.isVisible()) << "the settings page shows the output list itself";
    click(shown.settingsButton);
    EXPECT_TRUE(notice.isVisible());

    // A device opens: the line goes. The device closes under the program: the line is back.
    struct Type : juce::AudioIODeviceType
    {
        Type() : juce::AudioIODeviceType("Stub") {}
        void scanForDevices() override {}
        juce::StringArray getDeviceNames(bool input) const override
        {
            return input ? juce::StringArray() : juce::StringArray("out");
        }
        int getDefaultDeviceIndex(bool) const override { return 0; }
        int getIndexOfDevice(juce::AudioIODevice* d, bool input) const override
        {
            // Index 0 for any real output device and -1 for everything else, which is consistent
            // with the single name listed.
            return d != nullptr && !input ? 0 : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice(const juce::String& out, const juce::String&) override
        {
            return new test::StubAudioDevice(out, "Stub", {"1", "2"});
        }
    };
    manager.addAudioDeviceType(std::make_unique<Type>());
    manager.setCurrentAudioDeviceType("Stub", true);
    // initialise returns an empty error string on success.
    ASSERT_TRUE(manager.initialise(0, 2, nullptr, true).isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return !notice.isVisible(); }));
    // Closes the device behind the manager's back, as when it disappears, and the editor's poll
    // must bring the line back.
    manager.getCurrentAudioDevice()->close();
    EXPECT_TRUE(pumpUntil([&] { return notice.isVisible(); }));
}

TEST_F(Face, APlugInHasNoNoOutputLine)
{
    auto& content = open(juce::AudioProcessor::wrapperType_VST3);
    EXPECT_FALSE(content.outputNotice.isVisible());
}

// Rows of the label's own drawing that hold ink, and the columns.
juce::Rectangle<int> inkBounds(const juce::Image& image)
{
    // The first inked pixel seeds the rectangle and each later one widens it; for example, ink at
    // (2, 3) and (5, 4) gives x 2, y 3, width 4, height 2.
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 40)
                ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : ink.getUnion({x, y, 1, 1});
    return ink;
}

TEST_F(Face, APresetNameIsShownWholeOnOneLineClearOfTheChevron)
{
    auto& content = open(juce::AudioProcessor::wrapperType_VST3);
    auto& label = content.presetLabel;
    struct Case
    {
        const char* id;
        const char* shown;
    };
    // Only the first path segment is dropped, so slashes within a user's name survive:
    // "user/Night/Day/Night" shows "Night/Day/Night".
    const Case cases[] = {{"user/AC/DC", "AC/DC"},
                          {"user/Night/Day/Night", "Night/Day/Night"},
                          {"factory/Natural Bow", "Natural Bow"}};
    for (const auto& c : cases)
    {
        processor->currentPresetId = c.id;
        // With the preset marked clean, the label gets no trailing " *".
        processor->presetDirty = false;
        content.refreshPresetLabel();
        EXPECT_EQ(label.getText(), c.shown);
    }

    // Ink taller than one rounded font height means the name wrapped onto a second line.
    const int lineHeight = juce::roundToInt(label.getFont().getHeight());
    processor->currentPresetId = "user/An extraordinarily long preset name that goes on and on and on and on";
    content.refreshPresetLabel();
    // The ink bounds are local to the label, so label.getX() is added below to compare them with
    // the layout's content-space rectangles.
    const auto ink = inkBounds(label.createComponentSnapshot(label.getLocalBounds(), false, 1.0f));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.getHeight(), lineHeight) << "one line, not wrapped under the arrow";
    // Clear of the menu's chevron, and inside the name's own area.
    EXPECT_LT(label.getX() + ink.getRight(), int(layout::presetChevron.getX()));
    EXPECT_GT(label.getX() + ink.getX(), layout::presetName.getX());
}

TEST_F(Face, EveryControlThatHadNoTipHasOne)
{
    auto& content = open(juce::AudioProcessor::wrapperType_Standalone);
    juce::SettableTooltipClient* const clients[] = {
        &content.settingsButton,   &content.headerKnobs.back()->slider,
        &content.presetButton,     &content.prevPresetButton,
        &content.nextPresetButton, &content.arcoButton,
        &content.pizzicatoButton,  &content.harmonicsButton,
        &content.bowingSlider,     &content.pitchWheel,
        &content.modulationWheel,  &content.keyboardButton};
    std::set<juce::String> tips;
    for (auto* client : clients)
    {
        EXPECT_TRUE(client->getTooltip().isNotEmpty());
        tips.insert(client->getTooltip());
    }
    // A set holds each distinct text once, so equal sizes mean no two of the twelve controls share
    // a tip.
    EXPECT_EQ(tips.size(), std::size(clients)) << "each says what its own control does";

    // The string view's buttons and bow area: one tip for each, wherever the pointer rests.
    std::set<juce::String> stringTips;
    const auto& view = content.stringView;
    // Samples every second pixel of the view.
    for (int y = 0; y < view.getHeight(); y += 2)
        for (int x = 0; x < view.getWidth(); x += 2)
            if (auto tip = view.tooltipAt({float(x), float(y)}); tip.isNotEmpty()) stringTips.insert(tip);
    EXPECT_EQ(stringTips.size(), 6u); // G, D, A, E, Auto and the bow area
    for (const char* name : {"G", "D", "A", "E"})
        EXPECT_EQ(std::count_if(stringTips.begin(), stringTips.end(),
                                [&](const juce::String& t)
                                { return t.contains(juce::String(" ") + name + " string"); }),
                  1)
            << name;
}

TEST_F(Face, TipsAreDrawnInTheInstrumentsStyle)
{
    auto& content = open(juce::AudioProcessor::wrapperType_VST3);
    const auto bounds = content.look.getTooltipBounds("Master volume", {500, 300}, content.getLocalBounds());
    EXPECT_TRUE(content.getLocalBounds().contains(bounds));
    // The image starts fully transparent.
    juce::Image image(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        // The Graphics context is scoped so that it is gone before the pixels are read.
        juce::Graphics g(image);
        content.look.drawTooltip(g, "Master volume", bounds.getWidth(), bounds.getHeight());
    }
    // Three pixels in from the left edge, at half height, lies the bubble's fill.
    EXPECT_TRUE(testing::sameColour(image.getPixelAt(3, bounds.getHeight() / 2), gui::colours::bubble));
    bool cream = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            cream = cream || testing::sameColour(image.getPixelAt(x, y), gui::colours::text, 8);
    EXPECT_TRUE(cream) << "cream text";
}

TEST_F(Face, ATipNeverLiesOverTheValueBubble)
{
    auto& content = open(juce::AudioProcessor::wrapperType_VST3);
    // Drops the editor so that the content is tested alone, at 1:1 coordinates.
    editor.reset(); // the content alone, at its own 1:1 coordinates
    auto lone = std::make_unique<EditorContent>(*processor);
    auto& knob = lone->knobs[0]->slider;
    testing::Mouse mouse{knob, {}};
    mouse.down(knob.getLocalBounds().getCentre().toFloat());
    auto* bubble = knob.getCurrentPopupDisplay();
    ASSERT_NE(bubble, nullptr);
    // The bubble sits in the same content as the tip window, so their bounds share one coordinate
    // space.
    ASSERT_EQ(bubble->getParentComponent(), lone.get());
    const auto b = bubble->getBounds();

    // A pointer resting near the bubble where the look alone would put the tip on it.
    const juce::String tip = "Where the bow meets the string";
    std::optional<juce::Point<int>> near;
    // Searches from the bubble's centre outwards to the left and up and down in steps of 4 for the
    // first pointer position where the look's own placement would overlap the bubble; the
    // assertion below ensures that this case actually arises.
    for (int dy = -40; dy <= 40 && !near; dy += 4)
        for (int dx = -60; dx <= 0 && !near; dx += 4)
        {
            const auto p = b.getCentre().translated(dx, dy);
            if (lone->look.getTooltipBounds(tip, p, lone->getLocalBounds()).intersects(b)) near = p;
        }
    ASSERT_TRUE(near.has_value());
    const auto pointer = *near;
    lone->tooltipWindow.displayTip(pointer, tip);
    // The tip passes if it is hidden or if it has been moved clear of the bubble.
    EXPECT_TRUE(!lone->tooltipWindow.isVisible() || !lone->tooltipWindow.getBounds().intersects(b))
        << lone->tooltipWindow.getBounds().toString() << " over " << b.toString();
    // The mouse is released and the processor is told of editorBeingDeleted before the content is
    // destroyed.
    mouse.up(knob.getLocalBounds().getCentre().toFloat());
    processor->editorBeingDeleted(nullptr);
    lone.reset();
    (void)content;
}
} // namespace
} // namespace ostria
