/*
 * Builds and runs the editor's whole face. The main knobs and header knobs are made from the
 * parameter table, alongside the bowing panel, the preset controls, a hidden settings page, the
 * on-screen keyboard, and the wheels and notices. `tickDisplays` drives every polled display and
 * spreads the slower checks over its ticks. In the standalone, key events go to
 * `computerKeyboard`; in a host, keys are left to the host. `toggleSettings` swaps the main
 * controls for the settings page. `setKeyboardShown` changes the content's height and reports it
 * through `onHeightChanged`. `childrenReady` holds off tooltip work while children are still being
 * added or destroyed.
 */
#include "EditorContent.h"

#include "OstriaData.h"
#include "CopyCheck.h"
#include "Faces.h"
#include "ParameterIds.h"
#include "PresetMenu.h"

namespace ostria
{
namespace
{
using Apvts = juce::AudioProcessorValueTreeState;

void setUpRotary(gui::TypableSlider& slider, juce::Component& popupParent)
{
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The value bubble shows while dragging and on hover, as a child of the content, and hides
    // 2000 ms after use.
    slider.setPopupDisplayEnabled(true, true, &popupParent, 2000);
}

// A double-click (or Alt-click) puts a knob back to its parameter's default.
void resetOnDoubleClick(juce::Slider& slider, juce::RangedAudioParameter& parameter)
{
    // The default is stored normalised to 0..1, so it is converted to the slider's real range
    // first.
    slider.setDoubleClickReturnValue(true, parameter.convertFrom0to1(parameter.getDefaultValue()));
}

juce::Image loadArtwork()
{
    // Keyed by the data's address, so every open editor shares one decoded picture.
    return juce::ImageCache::getFromMemory(OstriaData::artwork_jpg, OstriaData::artwork_jpgSize);
}
} // namespace

EditorContent::EditorContent(OstriaViolinProcessor& p)
    : processor(p), artwork(loadArtwork()), modControl(p), stringView(p), pitchWheel(p, "pitch_bend", true),
      modulationWheel(p, "mod_wheel", false), settingsPage(p), keyboard(p, keyboardState),
      isStandalone(p.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      computerKeyboard(keyboardState), keyboardFocus(*this),
      heldNotesGuard(*this, keyboardState, computerKeyboard)
{
    // This is cleared again in the destructor, which runs before the `look` member itself is
    // destroyed.
    setLookAndFeel(&look);

    // One knob per main-knob parameter; `resized` places them by their index in `knobs`.
    for (const auto* def : parametersAt(FacePlace::mainKnob))
        addKnob(*def);

    setUpBowingPanel();

    artBand.draw = [this](juce::Graphics& g) { paintArtBand(g); };
    artBand.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(artBand);
    // The art band sits behind every control and ignores the mouse, so clicks reach what is drawn
    // over it.
    artBand.toBack();
    addAndMakeVisible(stringView);

    setUpHeader();

    // These start hidden; `toggleSettings`, `setKeyboardShown`, the copy check and the notices'
    // own logic show them.
    addChildComponent(settingsPage);
    addChildComponent(keyboard);
    addChildComponent(pitchWheel);
    addChildComponent(modulationWheel);
    addAndMakeVisible(modControl);
    addChildComponent(copyWarning);
    outputNotice.onClick = [this]
    {
        // `toggleSettings` reads the button's state, so the state must be set before the call.
        settingsButton.setToggleState(true, juce::dontSendNotification);
        toggleSettings();
    };
    addChildComponent(outputNotice);
    addChildComponent(valueEntry);
    settingsPage.onTypeValue = [this](juce::Component& control, const juce::String& id)
    { typeValue(control, id.toRawUTF8()); };

    // Only a plug-in in a host can be shadowed by another installed copy.
    if (!isStandalone)
    {
        // Scans the plug-in folders once, when the editor is built. The tooltip carries the full
        // bundle path, while the message names only its folder.
        const auto copy = findOtherCopy();
        if (copy.found)
        {
            copyWarning.message.setText(otherCopyMessage(copy), juce::dontSendNotification);
            copyWarning.message.setTooltip(copy.path);
            copyWarning.setVisible(true);
        }
    }

    keyboardFocus.configure(isStandalone);
    heldNotesGuard.onPopupChanged = [this](bool popupInFront)
    {
        if (popupInFront)
            keyboardFocus.popupOpened();
        else
            keyboardFocus.popupClosed(heldNotesGuard.clickedJustNow());
    };
    outputNotice.watch(processor.deviceManager);
    // From here, a child added or removed reaches the tooltip window through `childrenChanged`.
    childrenReady = true;

    refreshPresetLabel();
    setSize(width, heightWithoutKeyboard);
    // The stored flag sets the real height and keyboard visibility, overriding the size set just
    // above.
    setKeyboardShown(processor.showKeys.load());
}

void EditorContent::tickDisplays()
{
    processor.deliverPendingPresetChange();
    pitchWheel.tick();
    modulationWheel.tick();
    modControl.tick();
    stringView.tick();
    keyboard.pollHeldNotes();
    // The slower polls share the tick instead of waking the program on timers of their own.
    ++tickCount;
    // With N ticks per look, a check runs 30/N times a second, on the tick whose count is a
    // multiple of N.
    if (tickCount % ticksPerGuardLook == 0) heldNotesGuard.lookNow();
    if (tickCount % ticksPerTipPoll == 0) tooltipWindow.poll();
    if (tickCount % ticksPerOutputLook == 0) outputNotice.refresh();
}

EditorContent::~EditorContent()
{
    // The tips window is destroyed before the controls declared ahead of it, and each of those tells
    // the content it left: from here on nothing reaches the tips.
    childrenReady = false;
    // Stops any note the computer keyboard still holds, so none stays on in the shared note state.
    computerKeyboard.releaseAll();
    setLookAndFeel(nullptr);
}

void EditorContent::addKnob(const ParameterDef& def)
{
    const char* id = def.id;
    auto knob = std::make_unique<Knob>();
    auto& slider = knob->slider;
    // The parameter id also serves as the component ID; `toggleSettings` finds the "volume" knob
    // by it.
    slider.setComponentID(id);
    setUpRotary(slider, *this);
    slider.setTitle(processor.parameterTree.getParameter(id)->getName(32));
    slider.setTooltip(def.face.hint);
    knob->attachment = std::make_unique<Apvts::SliderAttachment>(processor.parameterTree, id, slider);
    resetOnDoubleClick(slider, *processor.parameterTree.getParameter(id));
    slider.onValueChange = [this] { repaint(layout::knobTexts.getIntersection(getLocalBounds())); };
    // Capturing the slider by reference holds because each `Knob` lives on the heap. Moving its
    // unique_ptr into `knobs` does not move the slider.
    slider.onTypeValue = [this, &slider, id] { typeValue(slider, id); };
    knob->caption = def.face.caption;
    knob->leftLabel = def.face.leftLabel;
    knob->rightLabel = def.face.rightLabel;
    knob->hint = def.face.hint;
    addAndMakeVisible(slider);
    knobs.push_back(std::move(knob));
}

void EditorContent::setUpBowingPanel()
{
    const ParameterDef& bowing = kParameters[pBowing];
    bowingSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    bowingSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    bowingSlider.setPopupDisplayEnabled(true, true, this, 2000);
    bowingSlider.setTitle(bowing.name);
    bowingAttachment =
        std::make_unique<Apvts::SliderAttachment>(processor.parameterTree, bowing.id, bowingSlider);
    // The table's default is used directly as a real value, unlike the knobs, which convert from
    // the normalised default.
    bowingSlider.setDoubleClickReturnValue(true, double(bowing.defaultValue));
    bowingSlider.setTooltip(bowing.face.hint);
    bowingSlider.onTypeValue = [this, id = bowing.id] { typeValue(bowingSlider, id); };
    addAndMakeVisible(bowingSlider);

    const ParameterDef& bowControl = kParameters[pBowControl];
    for (int i = 0; i < bowControl.choices.count; ++i)
        bowControlBox.addItem(bowControl.choices.list[i].name, i + 1);
    bowControlBox.setTitle(bowControl.name);
    bowControlBox.setTooltip(bowControl.face.hint);
    bowControlAttachment =
        std::make_unique<Apvts::ComboBoxAttachment>(processor.parameterTree, bowControl.id, bowControlBox);
    addAndMakeVisible(bowControlBox);

    const ChoiceItems articulations = kParameters[pArticulation].choices;
    juce::TextButton* buttons[3] = {&arcoButton, &pizzicatoButton, &harmonicsButton};
    jassert(articulations.count == 3);
    articulationAttachment = std::make_unique<juce::ParameterAttachment>(
        *processor.parameterTree.getParameter(kParameters[pArticulation].id),
        [this, buttons](float value)
        {
            // The parameter holds the choice index. Rounding it picks the one button that lights;
            // every other button is switched off.
            const int i = juce::roundToInt(value);
            for (int b = 0; b < 3; ++b)
                buttons[b]->setToggleState(i == b, juce::dontSendNotification);
            repaint(layout::bowingPanel.getIntersection(getLocalBounds()));
        });
    for (int b = 0; b < 3; ++b)
    {
        auto* button = buttons[b];
        button->setButtonText(articulations.list[b].name);
        button->setTooltip(articulations.list[b].tip);
        // Buttons never toggle themselves; their state follows only the parameter, through the
        // callback above.
        button->setClickingTogglesState(false);
        button->getProperties().set("pill", true);
        button->setColour(juce::TextButton::textColourOnId, juce::Colour(gui::colours::textOnAccent));
        // Sent as one complete gesture, so the host records a single change per click.
        button->onClick = [this, b] { articulationAttachment->setValueAsCompleteGesture(float(b)); };
        addAndMakeVisible(*button);
    }
    // Lights the button for the parameter's current value before any change arrives.
    articulationAttachment->sendInitialUpdate();
}

void EditorContent::addHeaderKnob(const ParameterDef& def)
{
    const char* id = def.id;
    auto knob = std::make_unique<HeaderKnob>();
    knob->slider.setComponentID(id);
    setUpRotary(knob->slider, *this);
    knob->attachment = std::make_unique<Apvts::SliderAttachment>(processor.parameterTree, id, knob->slider);
    resetOnDoubleClick(knob->slider, *processor.parameterTree.getParameter(id));
    // The caption comes from the face when it has one; otherwise the parameter's name is used in
    // capitals.
    knob->caption = def.face.caption != nullptr
                        ? juce::String(def.face.caption)
                        : processor.parameterTree.getParameter(id)->getName(32).toUpperCase();
    if (def.face.hint != nullptr) knob->slider.setTooltip(def.face.hint);
    auto& slider = knob->slider;
    slider.onTypeValue = [this, &slider, id] { typeValue(slider, id); };
    addAndMakeVisible(knob->slider);
    headerKnobs.push_back(std::move(knob));
}

void EditorContent::setUpHeader()
{
    for (const auto* def : parametersAt(FacePlace::header))
        addHeaderKnob(*def);

    presetLabel.setJustificationType(juce::Justification::centred);
    presetLabel.setFont(gui::makeFont(gui::styles::presetName));
    presetLabel.setColour(juce::Label::textColourId, juce::Colour(gui::colours::text));
    presetLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(presetLabel);

    presetButton.getProperties().set("menuLook", true);
    presetButton.setColour(juce::TextButton::buttonColourId, juce::Colour(gui::colours::clear));
    presetButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(gui::colours::clear));
    presetButton.setTitle("Presets");
    presetButton.setTooltip("Choose a preset");
    prevPresetButton.setTooltip("Previous preset");
    nextPresetButton.setTooltip("Next preset");
    presetButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    gui::setUpPresetMenu(processor, presetButton);
    addAndMakeVisible(presetButton);

    prevPresetButton.onClick = [this] { processor.stepPreset(-1); };
    nextPresetButton.onClick = [this] { processor.stepPreset(+1); };

    settingsButton.setClickingTogglesState(true);
    settingsButton.setTitle("Settings");
    settingsButton.setTooltip("Settings: playing, character, tuning and output");
    settingsButton.onClick = [this] { toggleSettings(); };

    keyboardButton.setClickingTogglesState(true);
    keyboardButton.setTitle("Keyboard");
    keyboardButton.setTooltip("Show or hide the keyboard");
    keyboardButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(gui::colours::clear));
    keyboardButton.onClick = [this] { setKeyboardShown(keyboardButton.getToggleState()); };

    allNotesOffButton.getProperties().set("pill", true);
    allNotesOffButton.setTitle("All Notes Off");
    allNotesOffButton.setTooltip(isStandalone ? "Stop every sounding note (Esc)"
                                              : "Stop every sounding note");
    allNotesOffButton.onClick = [this] { allNotesOff(); };

    addAndMakeVisible(prevPresetButton);
    addAndMakeVisible(nextPresetButton);
    addAndMakeVisible(settingsButton);
    addAndMakeVisible(keyboardButton);
    addAndMakeVisible(allNotesOffButton);
}

void EditorContent::resized()
{
    prevPresetButton.setBounds(layout::previousPreset);
    nextPresetButton.setBounds(layout::nextPreset);
    presetLabel.setBounds(layout::presetName);
    presetButton.setBounds(layout::presetName);
    settingsButton.setBounds(layout::settingsButton);
    allNotesOffButton.setBounds(layout::allNotesOff);

    const int n = int(knobs.size());
    for (int i = 0; i < n; ++i)
        knobs[size_t(i)]->slider.setBounds(layout::knobColumn(i, n).knob);

    settingsPage.setBounds(layout::settingsPage);
    keyboardButton.setBounds(layout::keyboardButton);
    pitchWheel.setBounds(layout::pitchWheel);
    modulationWheel.setBounds(layout::modulationWheel);
    keyboard.setBounds(layout::keyboard);
    if (keyboard.getKeyWidth() != layout::keyWidth) keyboard.setKeyWidth(layout::keyWidth);

    bowingSlider.setBounds(layout::bowingSlider);
    bowControlBox.setBounds(layout::bowControlBox);
    arcoButton.setBounds(layout::articulationButton(0));
    pizzicatoButton.setBounds(layout::articulationButton(1));
    harmonicsButton.setBounds(layout::articulationButton(2));
    modControl.setBounds(layout::modControl);
    stringView.setBounds(layout::stringView);
    artBand.setBounds(layout::artBand);
    // Only the last header knob gets bounds, at the volume position.
    if (!headerKnobs.empty()) headerKnobs.back()->slider.setBounds(layout::volumeKnob);
    outputNotice.setBounds(layout::outputNotice);
    placeCopyWarning();
}

void EditorContent::placeCopyWarning()
{
    // The notice moves with the page, so it never sits under the settings page's controls.
    copyWarning.setBounds(settingsPage.isVisible() ? layout::copyWarningOnSettingsPage
                                                   : layout::copyWarningOnMainPage);
}

void EditorContent::childrenChanged()
{
    // Value bubbles come and go as children of the content; the tips keep clear of them.
    if (childrenReady) tooltipWindow.watchBubbles();
}

void EditorContent::typeValue(juce::Component& control, const char* parameterId)
{
    if (auto* parameter = processor.parameterTree.getParameter(parameterId))
        valueEntry.open(control, *parameter);
}

void EditorContent::PresetName::paint(juce::Graphics& g)
{
    g.setColour(findColour(juce::Label::textColourId));
    g.setFont(getFont());
    // The text is inset by `sideRoom` on each side and drawn with an ellipsis when it is too long.
    g.drawText(getText(), getLocalBounds().reduced(sideRoom, 0), juce::Justification::centred, true);
}

void EditorContent::toggleSettings()
{
    const bool show = settingsButton.getToggleState();
    settingsPage.setVisible(show);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&bowingSlider, &bowControlBox, &arcoButton, &pizzicatoButton,
                                                 &harmonicsButton, &stringView, &modControl})
        c->setVisible(!show);
    // On the settings page, only the header knob with the ID "volume" stays visible.
    for (auto& knob : headerKnobs)
        knob->slider.setVisible(!show || knob->slider.getComponentID() == "volume");
    settingsButton.setToggleState(show, juce::dontSendNotification);
    // Closes any open typing box and keeps the output notice off the settings page.
    valueEntry.close();
    outputNotice.setAllowed(!show);
    placeCopyWarning();
    artBand.repaint();
    repaint();
}

void EditorContent::setKeyboardShown(bool shown)
{
    if (!shown) computerKeyboard.releaseAll();
    const int height = shown ? heightWithKeyboard : heightWithoutKeyboard;
    // The flag is stored in the processor, so the next editor opens with the keyboard in the same
    // state.
    processor.showKeys.exchange(shown);
    keyboardButton.setToggleState(shown, juce::dontSendNotification);
    keyboard.setVisible(shown);
    // Keeps the position and changes only the height; `onHeightChanged` lets the owner resize to
    // match.
    setBounds(getX(), getY(), width, height);
    pitchWheel.setVisible(shown);
    modulationWheel.setVisible(shown);
    if (onHeightChanged) onHeightChanged();
}

void EditorContent::refreshPresetLabel()
{
    const juce::String id = juce::String::fromUTF8(processor.currentPresetId.get().c_str());
    // The folder part of the id goes; a name may hold "/" itself.
    auto name = id.containsChar('/') ? id.fromFirstOccurrenceOf("/", false, false) : id;
    if (name.isEmpty()) name = "Init";
    if (processor.presetDirty.load()) name << " *";
    presetLabel.setText(name, juce::dontSendNotification);
}

bool EditorContent::keyPressed(const juce::KeyPress& key)
{
    // In a host, the computer keyboard is not played; keys pass on to the host.
    if (!isStandalone) return false;
    switch (computerKeyboard.keyPressed(key))
    {
    case ComputerKeyboard::Press::notMine:
        return false;
    case ComputerKeyboard::Press::consumed:
        return true;
    case ComputerKeyboard::Press::settingChanged:
        // Octave or velocity changed: only the help line, one pixel taller on each side, is
        // repainted.
        repaint(layout::helpLine.expanded(0, 1).getIntersection(getLocalBounds()));
        return true;
    case ComputerKeyboard::Press::allNotesOff:
        allNotesOff();
        return true;
    }
    return false;
}

void EditorContent::allNotesOff()
{
    // Stops the computer keyboard's notes and every note in the shared state, on all channels
    // because channel 0 is given, then asks the processor to silence the rest.
    computerKeyboard.releaseAll();
    keyboardState.allNotesOff(0);
    processor.requestAllNotesOff();
}

bool EditorContent::keyStateChanged(bool)
{
    if (!isStandalone) return false;
    return computerKeyboard.keyStateChanged();
}

void EditorContent::focusLost(FocusChangeType)
{
    // Key releases while unfocused are never seen here, so held notes are stopped at once.
    computerKeyboard.releaseAll();
}

void EditorContent::focusGained(FocusChangeType)
{
    // Keys let go while another window had the keyboard were never seen here: a key held at the focus
    // loss would otherwise ignore its next press.
    computerKeyboard.releaseAll();
}

} // namespace ostria
