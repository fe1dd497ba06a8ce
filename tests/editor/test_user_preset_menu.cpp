/*
 * Tests the preset menu's user actions: Save, Save As, Rename, Delete and Refresh. A fixture
 * places a button in an on-screen window whose LookAndFeel opens popup menus inside that window.
 * It builds the menu from the processor's preset library and feeds chosen actions to
 * presetMenuResultHandler. Dialogs an action opens are found by the "presetDialog" ID and answered
 * through exitModalState, and the message loop is pumped until the dialog is deleted. Results are
 * read from the current preset ID, the dirty flag, the library and the files in the temporary
 * presets folder.
 */
#include "EditorFixture.h"
#include "EditorTestSupport.h"

#include "editor/PresetMenu.h"
#include "editor/ViolinLook.h"

#include <gtest/gtest.h>

#include <set>

namespace ostria::testing
{
namespace
{
using editortest::closeEditor;
using editortest::pumpUntil;
using gui::PresetAction;

// The preset button in a headless window, as in the editor: the dialogs open in the button's parent.
class UserPresetMenu : public EditorFixture
{
  protected:
    UserPresetMenu()
    {
        look.parent = &window;
        window.setLookAndFeel(&look);
        button.getProperties().set("menuLook", true);
        window.setSize(1000, 700);
        button.setBounds(400, 10, 200, 30);
        window.addAndMakeVisible(button);
        window.show();
    }
    ~UserPresetMenu() override
    {
        // Open menus and any dialog are closed and pending messages run, so their deferred work
        // ends before the window and look are destroyed.
        juce::PopupMenu::dismissAllActiveMenus();
        if (auto* d = dialog()) d->exitModalState(0);
        dispatchPendingMessages();
        // Detaches the look from the window before the fixture's members are destroyed.
        window.setLookAndFeel(nullptr);
    }

    std::vector<std::string> menu(juce::PopupMenu* into = nullptr) const
    {
        juce::PopupMenu local;
        auto& m = into != nullptr ? *into : local;
        // Returns the listed presets' ids in menu order; the action items are appended after them.
        auto ids = gui::buildPresetMenu(processor->presetLibrary, processor->currentPresetId, m);
        gui::addPresetActions(m, processor->presetLibrary, processor->currentPresetId);
        return ids;
    }
    void choose(PresetAction action)
    {
        // Calls the same handler the button's menu uses, as if that action's item had been picked.
        gui::presetMenuResultHandler(*processor, button, menu())(int(action));
    }
    gui::PresetDialog* dialog() const
    {
        return dynamic_cast<gui::PresetDialog*>(window.findChildWithID("presetDialog"));
    }
    // Presses the dialog's button with this result and waits until its work is done.
    void answer(int result)
    {
        auto* d = dialog();
        ASSERT_NE(d, nullptr);
        // SafePointer turns null once the dialog component is deleted, so the wait also lets the
        // messages queued after the answer run.
        juce::Component::SafePointer<juce::Component> closing(d);
        d->exitModalState(result);
        // A failed ASSERT in a void helper only returns from the helper, and the calling test
        // carries on.
        ASSERT_TRUE(pumpUntil([&] { return closing == nullptr; }));
    }
    // Result 1 confirms the dialog; the tests pass 0 to cancel.
    void saveAs(const std::string& utf8Name, int category, int result = 1)
    {
        const auto name = juce::String::fromUTF8(utf8Name.data(), int(utf8Name.size()));
        choose(PresetAction::saveAs);
        auto* d = dialog();
        ASSERT_NE(d, nullptr);
        d->getTextEditor("name")->setText(name);
        d->getComboBoxComponent("category")->setSelectedItemIndex(category);
        answer(result);
    }
    std::set<std::string> presetFiles() const
    {
        std::set<std::string> names;
        for (const auto& f : temp.presets().findChildFiles(juce::File::findFiles, false))
            names.insert(f.getFileName().toStdString());
        return names;
    }

    // Menus open inside the headless window.
    struct MenuInWindowLook : gui::ViolinLook
    {
        juce::Component* parent = nullptr;
        // Makes popup menus open inside the test window rather than on the desktop.
        juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override
        {
            return parent;
        }
    };
    MenuInWindowLook look;
    OnScreen<juce::Component> window;
    juce::TextButton button;
};

TEST_F(UserPresetMenu, ItemsAtTheEndActOnTheCurrentUserPresetOnly)
{
    temp.write("mine.violinpreset", R"({"name": "Mine", "category": "Tone"})");
    rebuild();
    struct Case
    {
        const char* current;
        bool userItems;
    };
    for (const auto& c : {Case{"factory/Concert", false}, Case{"user/Mine", true}})
    {
        SCOPED_TRACE(c.current);
        processor->applyPreset(*processor->presetLibrary.findPreset(c.current));
        juce::PopupMenu m;
        menu(&m);
        std::vector<std::pair<std::string, bool>> tail;
        for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
            if (gui::isPresetAction(it.getItem().itemID))
                tail.emplace_back(it.getItem().text.toStdString(), it.getItem().isEnabled);
        // Save, Rename and Delete act on the current user preset, so they are disabled while a
        // factory preset is current; Save As and Refresh are enabled in both cases.
        const std::vector<std::pair<std::string, bool>> expected{{"Save", c.userItems},
                                                                 {"Save As\xe2\x80\xa6", true},
                                                                 {"Rename\xe2\x80\xa6", c.userItems},
                                                                 {"Delete\xe2\x80\xa6", c.userItems},
                                                                 {"Refresh", true}};
        EXPECT_EQ(tail, expected);
    }
}

TEST_F(UserPresetMenu, SaveAsMakesTheSoundAPresetThatIsCurrentCleanAndSteppedTo)
{
    set("glide", 321.0f);
    // Changing a parameter marks the preset dirty, so the save can be seen clearing the flag.
    ASSERT_TRUE(processor->presetDirty.load());
    // The ID checked next shows leading and trailing spaces trimmed from the name; category index
    // 3 becomes PresetCategory::Indian.
    saveAs("  Warm \xe2\x99\xaa / Ton ", 3);
    EXPECT_EQ(dialog(), nullptr);

    EXPECT_EQ(processor->currentPresetId, "user/Warm \xe2\x99\xaa / Ton");
    EXPECT_FALSE(processor->presetDirty.load());
    const auto* saved = processor->presetLibrary.findPreset(std::string(processor->currentPresetId));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->category, PresetCategory::Indian);
    EXPECT_EQ(saved->params.at("glide"), 321.0f);
    EXPECT_EQ(saved->file.getParentDirectory(), temp.presets());

    // Ticked under "User", and reached by stepping from the last factory preset.
    auto ids = menu();
    // User presets are listed after the factory ones, so the new preset is the last id.
    EXPECT_EQ(ids.back(), processor->currentPresetId);
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Concert Hall"));
    processor->stepPreset(1);
    EXPECT_EQ(processor->currentPresetId, "user/Warm \xe2\x99\xaa / Ton");
}

TEST_F(UserPresetMenu, SaveAsOverAnExistingNameAsksFirst)
{
    saveAs("Warm", 1);
    const auto files = presetFiles();
    ASSERT_EQ(files.size(), 1u);
    const auto file = temp.presets().getChildFile(*files.begin());
    const auto before = file.loadFileAsString();

    set("glide", 99.0f);
    saveAs("Warm", 1);
    // A second Save As under a taken name must ask about replacing before writing.
    ASSERT_NE(dialog(), nullptr) << "no question before replacing";
    EXPECT_TRUE(dialog()->getName().contains("Replace")) << dialog()->getName();
    // Declining leaves the file unchanged byte for byte and keeps the unsaved change pending.
    answer(0);
    EXPECT_EQ(file.loadFileAsString(), before) << "replaced though the player said no";
    EXPECT_TRUE(processor->presetDirty.load());

    saveAs("Warm", 1);
    answer(1);
    // Confirming overwrites the same file with the newer glide value.
    EXPECT_EQ(presetFiles(), files) << "replacing made another file";
    EXPECT_EQ(processor->presetLibrary.findPreset("user/Warm")->params.at("glide"), 99.0f);
    EXPECT_FALSE(processor->presetDirty.load());
}

TEST_F(UserPresetMenu, ABlankNameSavesNothingAndSaysWhy)
{
    saveAs("   ", 0);
    ASSERT_NE(dialog(), nullptr);
    // A blank name opens a message dialog instead; answering it saves nothing and keeps the preset
    // that was current.
    EXPECT_TRUE(dialog()->message.contains("needs a name")) << dialog()->message;
    answer(1);
    EXPECT_TRUE(presetFiles().empty());
    EXPECT_EQ(processor->currentPresetId, "factory/Bright Live Player");
}

TEST_F(UserPresetMenu, SaveWritesOverTheCurrentUserPresetWithoutAsking)
{
    saveAs("Warm", 1);
    set("glide", 222.0f);
    choose(PresetAction::save);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(presetFiles().size(), 1u);
    EXPECT_EQ(processor->presetLibrary.findPreset("user/Warm")->params.at("glide"), 222.0f);
    EXPECT_FALSE(processor->presetDirty.load());
}

TEST_F(UserPresetMenu, RenameAndDeleteAskAndTouchOnlyTheCurrentPreset)
{
    temp.write("keep.violinpreset", R"({"name": "Keep", "category": "Tone"})");
    // The preset written straight into the folder is picked up by rescanning it.
    processor->refreshUserPresets();
    saveAs("Old", 0);
    const auto keep = temp.presets().getChildFile("keep.violinpreset").loadFileAsString();

    // A name another preset has is refused; a new one renames.
    choose(PresetAction::rename);
    dialog()->getTextEditor("name")->setText("Keep");
    // This answer confirms renaming to a taken name. The refusal comes back as a second dialog,
    // which the next answer dismisses.
    answer(1);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->message.contains("exists")) << dialog()->message;
    answer(1);
    EXPECT_NE(processor->presetLibrary.findPreset("user/Old"), nullptr);

    choose(PresetAction::rename);
    dialog()->getTextEditor("name")->setText("New");
    answer(1);
    EXPECT_EQ(processor->currentPresetId, "user/New");
    EXPECT_EQ(processor->presetLibrary.findPreset("user/Old"), nullptr);
    // Renaming replaces the file rather than adding one, leaving keep and the renamed preset.
    EXPECT_EQ(presetFiles().size(), 2u);

    choose(PresetAction::remove);
    ASSERT_NE(dialog(), nullptr);
    answer(0);
    EXPECT_NE(processor->presetLibrary.findPreset("user/New"), nullptr) << "deleted though cancelled";
    choose(PresetAction::remove);
    answer(1);
    EXPECT_EQ(processor->presetLibrary.findPreset("user/New"), nullptr);
    EXPECT_EQ(presetFiles(), (std::set<std::string>{"keep.violinpreset"}));
    EXPECT_EQ(temp.presets().getChildFile("keep.violinpreset").loadFileAsString(), keep);
}

TEST_F(UserPresetMenu, PresetsSavedElsewhereAppearOnRefreshAndWhenTheMenuOpens)
{
    // A second processor on the same presets folder writes there as another instance would; its
    // save is unseen here until a refresh.
    OstriaViolinProcessor standalone(temp.folder); // another instance on the same folder
    ASSERT_EQ(standalone.saveUserPreset("From There", PresetCategory::Room), "");
    EXPECT_EQ(processor->presetLibrary.findPreset("user/From There"), nullptr);
    choose(PresetAction::refresh);
    EXPECT_NE(processor->presetLibrary.findPreset("user/From There"), nullptr);

    ASSERT_EQ(standalone.deleteUserPreset(standalone.presetLibrary.findPreset("user/From There")->file), "");
    gui::setUpPresetMenu(*processor, button);
    // setUpPresetMenu gives the button its click handler, which rescans the folder before showing
    // the menu.
    button.onClick(); // opening the menu looks at the folder
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
    EXPECT_EQ(processor->presetLibrary.findPreset("user/From There"), nullptr);
}

TEST_F(UserPresetMenu, ClosingTheEditorWithADialogOpenLeavesNothingBlocked)
{
    auto content = std::make_unique<juce::Component>();
    window.addAndMakeVisible(*content);
    juce::TextButton inner;
    content->addAndMakeVisible(inner);
    // The dialog opens in inner's parent, content. Destroying content while the dialog is modal
    // must end the modal state.
    gui::presetMenuResultHandler(*processor, inner, menu())(int(PresetAction::saveAs));
    ASSERT_NE(juce::Component::getCurrentlyModalComponent(), nullptr);
    content.reset();
    EXPECT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }))
        << "a dialog left behind blocks every window of the host";
    EXPECT_TRUE(presetFiles().empty());
}

// The editor's guard: a dialog in front ends the notes the computer keyboard holds, as a menu does.
TEST_F(UserPresetMenu, ADialogInFrontOfTheEditorEndsHeldKeys)
{
    auto standalone = editortest::makeProcessor();
    // No inputs, two outputs, 48 kHz and 256-sample blocks, so processBlock can run below.
    standalone->setPlayConfigDetails(0, 2, 48000.0, 256);
    standalone->prepareToPlay(48000.0, 256);
    auto editor = std::make_unique<OstriaViolinEditor>(*standalone);
    OnScreen<juce::Component> editorWindow;
    editorWindow.setBounds(0, 0, editor->getWidth(), editor->getHeight());
    editorWindow.addAndMakeVisible(*editor);
    editorWindow.show();
    auto& content = editor->getContent();
    std::set<int> down;
    // Stubs the keyboard's key and modifier queries, so a key counts as held while it is in down,
    // with no modifiers pressed.
    content.computerKeyboard.isKeyDown = [&down](int k) { return down.count(k) > 0; };
    content.computerKeyboard.currentModifiers = [] { return juce::ModifierKeys(); };
    // The guard is told the editor is in the foreground and checked at once, so only the dialog
    // can end the held notes later.
    content.heldNotesGuard.isForeground = [] { return true; };
    content.heldNotesGuard.lookNow();
    auto block = [&standalone]
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        standalone->processBlock(buffer, midi);
    };

    down.insert('a');
    // Reports the key change; the block after it processes the note, 60 for 'a', as the assertion
    // checks.
    content.keyStateChanged(true);
    block();
    ASSERT_TRUE(standalone->display.isHeld(60));

    gui::runPresetAction(*standalone, content, PresetAction::saveAs);
    ASSERT_NE(content.findChildWithID("presetDialog"), nullptr);
    // With the dialog now in front, the guard's next look ends the held notes, which the following
    // block carries out.
    content.heldNotesGuard.lookNow();
    block();
    EXPECT_FALSE(standalone->display.isHeld(60));

    closeEditor(*standalone, editor);
    // Closing the editor must also remove the dialog, leaving no modal component.
    EXPECT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}

} // namespace
} // namespace ostria::testing
