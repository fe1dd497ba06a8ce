/*
 * Drives the real editor over a standalone processor. It checks the window size it opens at from
 * the stored scale, the preset label, the settings page, the knob layout and the
 * default-on-double-click rule. The Playing tests also run processBlock, so notes played on the
 * computer keyboard or with the mouse can be checked through the processor's held-note display.
 * open() always closes the previous editor the way a host does before it makes a new one. Anything
 * the editor updates asynchronously is awaited with pumpUntil or pumpMessages before it is
 * checked.
 */
#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace ostria
{
namespace
{
using namespace editortest;

struct Editor : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Room for every scale, whatever display the machine has: the fit to smaller screens has its own tests.
    ScopedScreen screen{{0, 0, 4000, 3000}};
    // Made as the standalone makes it, so the editor takes computer-keyboard notes unless a test
    // rebuilds the processor as a plug-in.
    std::unique_ptr<OstriaViolinProcessor> processor = makeProcessor();
    std::unique_ptr<OstriaViolinEditor> editor;

    // The processor must be told before the editor goes, so the editor is closed here and not left
    // to member destruction order.
    ~Editor() override { closeEditor(*processor, editor); }

    EditorContent& open()
    {
        closeEditor(*processor, editor);
        editor = std::make_unique<OstriaViolinEditor>(*processor);
        return editor->getContent();
    }
};

TEST_F(Editor, OpensAtTheStoredScaleClampedAndWritesItBack)
{
    struct Case
    {
        float stored;
        bool keys;
        int width, height;
        float written;
    };
    // The content is 1000 x 760 with the keyboard and 1000 x 664 without, scaled by the stored
    // value clamped to 0.75..2.0. So 0.5 gives 750 x 498 (664 x 0.75) and 3.0 gives 2000 x 1328,
    // and the clamped value is written back.
    const Case cases[] = {
        {0.8f, true, 800, 608, 0.8f},   {0.75f, true, 750, 570, 0.75f}, {1.5f, true, 1500, 1140, 1.5f},
        {2.0f, true, 2000, 1520, 2.0f}, {0.5f, false, 750, 498, 0.75f}, {3.0f, false, 2000, 1328, 2.0f},
        {1.0f, false, 1000, 664, 1.0f},
    };
    for (const auto& c : cases)
    {
        processor->uiScale = c.stored;
        processor->showKeys = c.keys;
        auto& content = open();
        EXPECT_EQ(editor->getWidth(), c.width) << c.stored;
        EXPECT_EQ(editor->getHeight(), c.height) << c.stored;
        EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 1000, c.keys ? 760 : 664));
        EXPECT_FLOAT_EQ(content.getTransform().mat00, float(c.width) / 1000.0f);
        EXPECT_FLOAT_EQ(processor->uiScale.load(), c.written) << c.stored;
    }
}

TEST_F(Editor, TheKeyboardButtonChangesTheHeightAndKeepsTheScale)
{
    processor->uiScale = 1.0f;
    processor->showKeys = false;
    auto& content = open();
    int heightChanges = 0;
    // The editor's own size rule is kept and still called, so counting the calls does not change
    // what a height change does.
    const auto sizeRule = content.onHeightChanged;
    content.onHeightChanged = [&]
    {
        ++heightChanges;
        sizeRule();
    };
    EXPECT_FALSE(content.keyboard.isVisible());
    EXPECT_FALSE(content.pitchWheel.isVisible());

    click(content.keyboardButton);
    EXPECT_EQ(heightChanges, 1);
    EXPECT_EQ(content.getHeight(), 760);
    EXPECT_TRUE(content.keyboard.isVisible());
    EXPECT_TRUE(content.modulationWheel.isVisible());
    EXPECT_TRUE(processor->showKeys.load());
    EXPECT_EQ(editor->getBounds().getHeight(), 760);

    editor->setSize(1500, 1140);
    click(content.keyboardButton);
    EXPECT_EQ(editor->getWidth(), 1500);
    // At scale 1.5, hiding the keyboard gives 664 x 1.5 = 996 while the width stays 1500. The
    // constrainer switches to the keyless aspect and a top height of 664 x 2.0 = 1328.
    EXPECT_EQ(editor->getHeight(), 996);
    EXPECT_FALSE(processor->showKeys.load());
    ASSERT_NE(editor->getConstrainer(), nullptr);
    EXPECT_DOUBLE_EQ(editor->getConstrainer()->getFixedAspectRatio(), 1000.0 / 664.0);
    EXPECT_EQ(editor->getConstrainer()->getMaximumHeight(), 1328);
}

TEST_F(Editor, TheScaleSurvivesAStateRoundTrip)
{
    open();
    // Resizing the window is what sets uiScale, and 1500 / 1000 gives 1.5.
    editor->setSize(1500, 1140);
    EXPECT_FLOAT_EQ(processor->uiScale.load(), 1.5f);
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    closeEditor(*processor, editor);

    auto restored = makeProcessor();
    restored->setStateInformation(state.getData(), int(state.getSize()));
    OstriaViolinEditor second(*restored);
    EXPECT_EQ(second.getWidth(), 1500);
    EXPECT_EQ(second.getHeight(), 1140);
    // This editor lives on the stack, so the host's close step is done by hand before it is
    // destroyed.
    restored->editorBeingDeleted(&second);
}

TEST_F(Editor, PresetLabelFollowsPresetsAndTheChangedMark)
{
    auto& content = open();
    EXPECT_EQ(content.presetLabel.getText(), "Bright Live Player");

    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Natural Bow"));
    // The label is updated through the message loop, so the test waits for it rather than reading
    // it at once.
    EXPECT_TRUE(pumpUntil([&] { return content.presetLabel.getText() == "Natural Bow"; }))
        << content.presetLabel.getText();

    auto* vibrato = processor->parameterTree.getParameter("vibrato");
    // The value is pushed to the far side of the current one, so it always differs and marks the
    // preset as changed.
    vibrato->setValueNotifyingHost(vibrato->getValue() > 0.5f ? 0.1f : 0.9f);
    EXPECT_TRUE(pumpUntil([&] { return content.presetLabel.getText() == "Natural Bow *"; }))
        << content.presetLabel.getText();

    processor->stepPreset(+1);
    // The shown name is the part of the id after its last "/".
    const auto next = juce::String(processor->currentPresetId.get()).fromLastOccurrenceOf("/", false, false);
    ASSERT_NE(next, "Natural Bow");
    EXPECT_TRUE(pumpUntil([&] { return content.presetLabel.getText() == next; }))
        << content.presetLabel.getText();

    // The wheels are played, not set: they leave the mark alone.
    processor->parameterTree.getParameter("mod_wheel")->setValueNotifyingHost(0.7f);
    // A wheel change gets the same time to arrive, so an absent mark is not just a late one.
    pumpMessages(50);
    EXPECT_EQ(content.presetLabel.getText(), next);
}

TEST_F(Editor, PresetLabelFallsBackToInitAndShowsAnIdWithoutFolderWhole)
{
    auto& content = open();
    // An empty id shows "Init", and an id with no "/" is shown whole.
    const std::pair<std::string, juce::String> cases[] = {
        {"", "Init"}, {"user/My Sound", "My Sound"}, {"Loose", "Loose"}};
    for (const auto& [id, shown] : cases)
        for (bool dirty : {false, true})
        {
            processor->currentPresetId = id;
            processor->presetDirty = dirty;
            // Called directly, so the label changes at once with no message pumping.
            content.refreshPresetLabel();
            EXPECT_EQ(content.presetLabel.getText(), dirty ? shown + " *" : shown);
        }
}

TEST_F(Editor, AClosedEditorIsNoLongerCalledOnPresetChanges)
{
    open();
    EXPECT_TRUE(processor->onPresetChanged != nullptr);
    closeEditor(*processor, editor);
    EXPECT_TRUE(processor->onPresetChanged == nullptr);
    // Stepping after the close, then running the loop, delivers any queued preset update with no
    // editor there to receive it.
    processor->stepPreset(+1);
    pumpMessages(30);
}

// The controls that lie on the art band, and whether each must be visible with the page open.
TEST_F(Editor, TheSettingsPageReplacesTheArtBandControls)
{
    auto& content = open();
    const std::vector<std::pair<juce::Component*, bool>> visibleWithPage = {
        {&content.settingsPage, true},
        {&content.bowingSlider, false},
        {&content.bowControlBox, false},
        {&content.arcoButton, false},
        {&content.pizzicatoButton, false},
        {&content.harmonicsButton, false},
        {&content.stringView, false},
        {&content.modControl, false},
        {&content.headerKnobs.front()->slider, true},
        {&content.presetLabel, true},
        {&content.keyboardButton, true},
        {&content.knobs.front()->slider, true},
        {&content.keyboard, true},
    };
    // With the page shut, everything listed is visible except the page itself.
    for (const auto& [component, withPage] : visibleWithPage)
        EXPECT_EQ(component->isVisible(), component != &content.settingsPage) << component->getTitle();

    click(content.settingsButton);
    EXPECT_TRUE(content.settingsButton.getToggleState());
    for (const auto& [component, withPage] : visibleWithPage)
        EXPECT_EQ(component->isVisible(), withPage) << component->getTitle();

    click(content.settingsButton);
    for (const auto& [component, withPage] : visibleWithPage)
        EXPECT_EQ(component->isVisible(), component != &content.settingsPage) << component->getTitle();
}

TEST_F(Editor, TheSettingsPageHasItsRowsAndNoOutputSelectorWithoutADeviceManager)
{
    auto& page = open().settingsPage;
    // The processor here is made without a device manager, so the page has no output row.
    EXPECT_EQ(page.outputSelector, nullptr);
    const std::vector<std::pair<const char*, int>> sliders = {
        {"vel_curve", 0}, {"a4", 2}, {"eq_high", 2}, {"grit", 1}};
    for (auto [id, section] : sliders)
    {
        auto found = std::find_if(page.rows.begin(), page.rows.end(),
                                  [&](auto& row) { return row->slider.getComponentID() == id; });
        ASSERT_NE(found, page.rows.end()) << id;
        EXPECT_EQ((*found)->section, section);
        EXPECT_FALSE((*found)->isChoice);
        EXPECT_TRUE((*found)->slider.getProperties().contains("slim"));
    }
    int choices = 0;
    for (auto& row : page.rows)
        choices += row->isChoice ? 1 : 0;
    // Of the 19 rows 5 are lists, which leaves the 14 sliders the double-click test counts.
    EXPECT_EQ(page.rows.size(), 19u);
    EXPECT_EQ(choices, 5) << "midi_mode, string, balance, wood_tone and tone_test are lists";

    // With the page 1000 wide the columns start at 30, 346 and 662.
    auto& a4 = *std::find_if(page.rows.begin(), page.rows.end(),
                             [](auto& row) { return row->slider.getComponentID() == "a4"; });
    // a4 is in section 2, the third column, so its slider sits at 2 x 316 + 26 = 658.
    EXPECT_EQ(a4->slider.getBounds(), juce::Rectangle<int>(2 * 316 + 26, 64, 294, 20));
}

TEST_F(Editor, DoubleClickingASliderOrKnobRestoresTheDefault)
{
    auto& content = open();
    std::vector<juce::Slider*> sliders;
    for (auto& row : content.settingsPage.rows)
        if (!row->isChoice) sliders.push_back(&row->slider);
    for (auto& knob : content.knobs)
        sliders.push_back(&knob->slider);
    sliders.push_back(&content.headerKnobs.front()->slider);
    // That makes 14 setting sliders, the 4 main knobs and the first header knob.
    ASSERT_EQ(sliders.size(), 14u + 4u + 1u);

    for (auto* s : sliders)
    {
        auto& slider = *s;
        auto* parameter = processor->parameterTree.getParameter(slider.getComponentID());
        const float defaultValue = parameter->getDefaultValue();
        // The value is set to 0.05 or 0.95, whichever is on the far side from the default, so the
        // slider shows a value other than the default.
        parameter->setValueNotifyingHost(defaultValue > 0.5f ? 0.05f : 0.95f);
        EXPECT_NE(slider.getValue(), parameter->convertFrom0to1(defaultValue)) << slider.getComponentID();
        const auto movedText = slider.getTextFromValue(slider.getValue());

        const juce::Point<float> centre = slider.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent doubleClick(juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, centre, now, 2, false);
        // The handler is called directly with a two-click event at the slider's centre, as the
        // framework would deliver it.
        slider.mouseDoubleClick(doubleClick);

        EXPECT_NEAR(parameter->getValue(), defaultValue, 1e-6f) << slider.getComponentID();
        // The shown text changing as well proves that the slider followed the parameter back, not
        // just the parameter.
        EXPECT_NE(slider.getTextFromValue(slider.getValue()), movedText) << slider.getComponentID();
    }
}

TEST_F(Editor, AChoiceRowSetsItsParameter)
{
    auto& page = open().settingsPage;
    auto* stringParameter =
        dynamic_cast<juce::AudioParameterChoice*>(processor->parameterTree.getParameter("string"));
    auto& row = *std::find_if(page.rows.begin(), page.rows.end(),
                              [](auto& r) { return r->isChoice && r->label == "String"; });
    // Combo box ids run from 1, one above the choice index, so id 3 picks index 2.
    EXPECT_EQ(row->comboBox.getSelectedId(), stringParameter->getIndex() + 1);
    // A synchronous notification applies the choice before the next line reads the parameter.
    row->comboBox.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(stringParameter->getIndex(), 2);
}

TEST_F(Editor, ArticulationButtonsFollowTheParameter)
{
    auto& content = open();
    click(content.pizzicatoButton);
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(processor->parameterTree.getParameter("articulation"))
                  ->getIndex(),
              1);
    // The buttons follow the parameter through the message loop, so it runs first.
    pumpMessages(20);
    EXPECT_FALSE(content.arcoButton.getToggleState());
    EXPECT_TRUE(content.pizzicatoButton.getToggleState());
    EXPECT_FALSE(content.harmonicsButton.getToggleState());
}

TEST_F(Editor, KnobsSitOnTheirColumns)
{
    auto& content = open();
    ASSERT_EQ(content.knobs.size(), 4u);
    const int xs[] = {63, 313, 563, 813};
    // The four knobs are 124 wide and spaced 250 apart across the 1000-wide content, so each is
    // centred in its quarter: 63 + 62 = 125.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(content.knobs[i]->slider.getBounds(), juce::Rectangle<int>(xs[i], 468, 124, 124));
    EXPECT_EQ(content.knobs[0]->slider.getComponentID(), "contact");
    EXPECT_EQ(content.knobs[0]->caption, "COLOUR");
}

TEST_F(Editor, NoCopyNoticeInTheStandalone)
{
    EXPECT_FALSE(open().copyWarning.isVisible());
}

// Computer-keyboard notes, played through the real editor into a running processor.
struct Playing : Editor
{
    std::set<int> down;

    Playing()
    {
        // The processor gets two output channels at 48 kHz in blocks of 256, so that block() can
        // run it.
        processor->setPlayConfigDetails(0, 2, 48000.0, 256);
        processor->prepareToPlay(48000.0, 256);
    }

    EditorContent& openPlaying()
    {
        auto& content = open();
        // The editor's key queries read the test's set of held keys and report no modifiers,
        // instead of asking the real keyboard.
        content.computerKeyboard.isKeyDown = [this](int c) { return down.count(c) > 0; };
        content.computerKeyboard.currentModifiers = [] { return juce::ModifierKeys(); };
        return content;
    }
    void block()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        // Notes from the editor reach the display only when a block is processed, so each check of
        // held notes follows a block.
        processor->processBlock(buffer, midi);
    }
    void press(EditorContent& content, char key)
    {
        down.insert(key);
        content.keyStateChanged(true);
        block();
    }
    ~Playing() override { closeEditor(*processor, editor); }

    bool held(int note) const { return processor->display.isHeld(note); }
    bool anyHeld() const
    {
        // The two words together hold one bit per held note, so any set bit means some note is
        // still sounding.
        return processor->display.heldNoteBits[0].load() != 0 ||
               processor->display.heldNoteBits[1].load() != 0;
    }
};

TEST_F(Playing, KeysReachTheProcessorAndFocusLossReleasesThem)
{
    auto& content = openPlaying();
    press(content, 'a');
    press(content, 'd');
    press(content, 'k');
    // a, d and k are semitones 0, 4 and 12 above middle C.
    EXPECT_TRUE(held(60) && held(64) && held(72));
    content.focusLost(juce::Component::focusChangedDirectly);
    block();
    EXPECT_FALSE(anyHeld());
}

TEST_F(Playing, HidingTheKeyboardReleasesHeldKeys)
{
    auto& content = openPlaying();
    press(content, 'a');
    ASSERT_TRUE(held(60));
    click(content.keyboardButton);
    ASSERT_FALSE(content.keyboard.isVisible());
    block();
    EXPECT_FALSE(anyHeld());
}

TEST_F(Playing, ClosingTheEditorReleasesHeldKeysAndMouseNotes)
{
    auto& content = openPlaying();
    press(content, 'a');
    // Put straight into the keyboard state on channel 1, as a click on the on-screen keyboard
    // would.
    content.keyboardState.noteOn(1, 79, 0.8f); // held with the mouse
    block();
    ASSERT_TRUE(held(60) && held(79));
    closeEditor(*processor, editor);
    block();
    EXPECT_FALSE(anyHeld());
}

TEST_F(Playing, MovingTheWindowReleasesHeldNotes)
{
    auto& content = openPlaying();
    press(content, 'a');
    content.keyboardState.noteOn(1, 79, 0.8f);
    block();
    editor->setTopLeftPosition(40, 30);
    // The guard is made to check the window position now, rather than waiting for its own next
    // look.
    content.heldNotesGuard.lookNow();
    block();
    EXPECT_FALSE(anyHeld());
    EXPECT_FALSE(content.keyStateChanged(true)) << "a, still down, waits to be pressed again";
}

TEST_F(Playing, GoingToTheBackgroundReleasesHeldNotes)
{
    auto& content = openPlaying();
    bool foreground = true;
    content.heldNotesGuard.isForeground = [&] { return foreground; };
    // This first look records the foreground state, so that only a later change counts.
    content.heldNotesGuard.lookNow();
    press(content, 'a');
    content.heldNotesGuard.lookNow();
    block();
    EXPECT_TRUE(held(60)) << "nothing changed yet";
    foreground = false;
    content.heldNotesGuard.lookNow();
    block();
    EXPECT_FALSE(anyHeld());
}

TEST_F(Playing, APlugInLeavesTheKeysToTheHost)
{
    closeEditor(*processor, editor);
    // Built as a VST3, so the editor must leave keys to the host.
    processor = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    processor->setPlayConfigDetails(0, 2, 48000.0, 256);
    processor->prepareToPlay(48000.0, 256);
    auto& content = openPlaying();
    down.insert('a');
    EXPECT_FALSE(content.keyStateChanged(true));
    EXPECT_FALSE(content.keyPressed(juce::KeyPress('a', {}, 'a')));
    EXPECT_FALSE(content.keyPressed(juce::KeyPress('x', {}, 'x')));
    block();
    EXPECT_FALSE(anyHeld());
    EXPECT_FALSE(content.getWantsKeyboardFocus());
}

TEST_F(Playing, OctaveAndVelocityKeysRepaintTheHelpLine)
{
    auto& content = openPlaying();
    EXPECT_TRUE(content.keyPressed(juce::KeyPress('x', {}, 'x')));
    EXPECT_TRUE(content.keyPressed(juce::KeyPress('c', {}, 'c')));
    // One x raises the octave from 4 to 5, and one c steps velocity from 100 to 80.
    EXPECT_EQ(content.computerKeyboard.octave(), 5);
    EXPECT_EQ(content.computerKeyboard.velocity(), 80);
    EXPECT_TRUE(content.keyPressed(juce::KeyPress('a', {}, 'a')));
    EXPECT_FALSE(content.keyPressed(
        juce::KeyPress('a', juce::ModifierKeys(juce::ModifierKeys::commandModifier), 'a')));
    EXPECT_TRUE(content.getWantsKeyboardFocus());
}

} // namespace
} // namespace ostria
