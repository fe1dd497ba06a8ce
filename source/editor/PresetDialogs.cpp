#include "PresetDialogs.h"

#include "OstriaViolinProcessor.h"
#include "UserPresetStore.h"

#include <cmath>

namespace ostria::gui
{
namespace
{
juce::String text(const std::string& utf8)
{
    return juce::String::fromUTF8(utf8.data(), int(utf8.size()));
}

juce::String quoted(const std::string& name)
{
    return juce::String::fromUTF8("\xe2\x80\x9c") + text(name) + juce::String::fromUTF8("\xe2\x80\x9d");
}

// The current preset when it is a user preset read from a file: the one Save, Rename and Delete act on.
const Preset* currentUserPreset(const PresetLibrary& library, const std::string& currentId)
{
    const auto* preset = library.findPreset(currentId);
    return preset != nullptr && preset->isUser && preset->file != juce::File() ? preset : nullptr;
}

void tell(juce::Component& host, const juce::String& title, const juce::String& message)
{
    auto dialog = std::make_unique<PresetDialog>(title, message);
    dialog->addButton("OK", 1);
    PresetDialog::open(std::move(dialog), host, [](int) {});
}

void reportFailure(juce::Component& host, const juce::String& error)
{
    if (error.isNotEmpty()) tell(host, "The preset was not saved", error);
}

void addOkCancel(PresetDialog& dialog, const juce::String& ok)
{
    dialog.addButton(ok, 1);
    dialog.addButton("Cancel", 0);
}

void saveAs(OstriaViolinProcessor& processor, juce::Component& host)
{
    const std::string currentId = processor.currentPresetId;
    const auto* current = processor.presetLibrary.findPreset(currentId);
    auto dialog = std::make_unique<PresetDialog>("Save As", "The current sound as a preset of your own");
    dialog->addTextEditor("name", current != nullptr ? text(current->name) : juce::String("My Preset"),
                          "Name");
    juce::StringArray categories;
    for (const char* name : kPresetCategoryNames)
        categories.add(name);
    dialog->addComboBox("category", categories, "Section");
    dialog->getComboBoxComponent("category")
        ->setSelectedItemIndex(current != nullptr ? int(current->category) : 0, juce::dontSendNotification);
    addOkCancel(*dialog, "Save");
    auto* shown = dialog.get();
    PresetDialog::open(
        std::move(dialog), host,
        [&processor, &host, shown](int result)
        {
            if (result != 1) return;
            const auto name = cleanPresetName(shown->getTextEditorContents("name").toStdString());
            const auto category = PresetCategory(
                juce::jlimit(0, 5, shown->getComboBoxComponent("category")->getSelectedItemIndex()));
            if (name.empty())
            {
                tell(host, "The preset was not saved", "A preset needs a name.");
                return;
            }
            const auto* existing = processor.presetLibrary.findPreset("user/" + name);
            if (existing == nullptr || existing->file == juce::File())
            {
                reportFailure(host, processor.saveUserPreset(name, category));
                return;
            }
            // Asks before a preset of that name is replaced.
            const auto file = existing->file;
            auto confirm = std::make_unique<PresetDialog>("Replace " + quoted(name) + "?",
                                                          "A preset of this name exists (" +
                                                              file.getFileName() + "). Replace it?");
            addOkCancel(*confirm, "Replace");
            PresetDialog::open(std::move(confirm), host,
                               [&processor, &host, name, category, file](int answer)
                               {
                                   if (answer == 1)
                                       reportFailure(host, processor.saveUserPreset(name, category, file));
                               });
        });
}

void rename(OstriaViolinProcessor& processor, juce::Component& host, const Preset& preset)
{
    auto dialog =
        std::make_unique<PresetDialog>("Rename " + quoted(preset.name), "A new name for the preset");
    dialog->addTextEditor("name", text(preset.name), "Name");
    addOkCancel(*dialog, "Rename");
    auto* shown = dialog.get();
    const auto file = preset.file;
    const auto oldName = preset.name;
    PresetDialog::open(
        std::move(dialog), host,
        [&processor, &host, shown, file, oldName](int result)
        {
            if (result != 1) return;
            const auto name = cleanPresetName(shown->getTextEditorContents("name").toStdString());
            if (name.empty())
                tell(host, "The preset was not renamed", "A preset needs a name.");
            else if (name == oldName)
                return;
            else if (processor.presetLibrary.findPreset("user/" + name) != nullptr)
                tell(host, "The preset was not renamed",
                     "A preset named " + quoted(name) + " exists already.");
            else if (const auto error = processor.renameUserPreset(file, name); error.isNotEmpty())
                tell(host, "The preset was not renamed", error);
        });
}

void remove(OstriaViolinProcessor& processor, juce::Component& host, const Preset& preset)
{
    auto dialog = std::make_unique<PresetDialog>("Delete " + quoted(preset.name) + "?",
                                                 "The file " + preset.file.getFileName() +
                                                     " is removed from your preset folder.");
    addOkCancel(*dialog, "Delete");
    const auto file = preset.file;
    PresetDialog::open(std::move(dialog), host,
                       [&processor, &host, file](int result)
                       {
                           if (result != 1) return;
                           if (const auto error = processor.deleteUserPreset(file); error.isNotEmpty())
                               tell(host, "The preset was not deleted", error);
                       });
}
} // namespace

bool isPresetAction(int result)
{
    return result >= int(PresetAction::save) && result <= int(PresetAction::refresh);
}

void addPresetActions(juce::PopupMenu& menu, const PresetLibrary& library, const std::string& currentId)
{
    const bool onUserPreset = currentUserPreset(library, currentId) != nullptr;
    menu.addSeparator();
    menu.addItem(int(PresetAction::save), "Save", onUserPreset);
    menu.addItem(int(PresetAction::saveAs), juce::String::fromUTF8("Save As\xe2\x80\xa6"));
    menu.addItem(int(PresetAction::rename), juce::String::fromUTF8("Rename\xe2\x80\xa6"), onUserPreset);
    menu.addItem(int(PresetAction::remove), juce::String::fromUTF8("Delete\xe2\x80\xa6"), onUserPreset);
    menu.addItem(int(PresetAction::refresh), "Refresh");
}

void runPresetAction(OstriaViolinProcessor& processor, juce::Component& host, PresetAction action)
{
    const std::string currentId = processor.currentPresetId;
    const auto* current = currentUserPreset(processor.presetLibrary, currentId);
    switch (action)
    {
    case PresetAction::save:
        if (current != nullptr)
        {
            // Copies: saving reads the list again, which replaces the preset `current` points at.
            const auto name = current->name;
            const auto file = current->file;
            reportFailure(host, processor.saveUserPreset(name, current->category, file));
        }
        break;
    case PresetAction::saveAs:
        saveAs(processor, host);
        break;
    case PresetAction::rename:
        if (current != nullptr) rename(processor, host, *current);
        break;
    case PresetAction::remove:
        if (current != nullptr) remove(processor, host, *current);
        break;
    case PresetAction::refresh:
        processor.refreshUserPresets();
        break;
    }
}

namespace
{
constexpr int kDialogWidth = 380;
constexpr int kMargin = 16;
constexpr int kTitleHeight = 26;
constexpr int kRowHeight = 28;
constexpr int kButtonWidth = 96;

// The message wraps at the dialog's width; 20 units a line.
int messageHeight(const juce::String& message)
{
    const juce::Font font(15.0f);
    return 20 * juce::jmax(
                    1, int(std::ceil(font.getStringWidthFloat(message) / float(kDialogWidth - 2 * kMargin))));
}
} // namespace

PresetDialog::PresetDialog(const juce::String& title, const juce::String& messageText) : message(messageText)
{
    setName(title);
    setTitle(title);
    setComponentID("presetDialog");
    setWantsKeyboardFocus(true);
    messageLabel.setText(messageText, juce::dontSendNotification);
    messageLabel.setJustificationType(juce::Justification::topLeft);
    messageLabel.setMinimumHorizontalScale(1.0f);
    addAndMakeVisible(messageLabel);
    layOut();
}

PresetDialog::~PresetDialog()
{
    if (host != nullptr) host->removeComponentListener(this);
}

void PresetDialog::addTextEditor(const juce::String& name, const juce::String& initialText,
                                 const juce::String& label)
{
    auto editor = std::make_unique<juce::TextEditor>(name);
    editor->setText(initialText, false);
    editor->setTitle(label);
    editor->onReturnKey = [this] { keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); };
    editor->onEscapeKey = [this] { exitModalState(0); };
    editor->setIndents(8, 6);
    fields.push_back({std::make_unique<juce::Label>(name + "Label", label), std::move(editor)});
    addAndMakeVisible(*fields.back().label);
    addAndMakeVisible(*fields.back().editor);
    layOut();
}

void PresetDialog::addComboBox(const juce::String& name, const juce::StringArray& items,
                               const juce::String& label)
{
    auto box = std::make_unique<juce::ComboBox>(name);
    box->addItemList(items, 1);
    box->setSelectedItemIndex(0, juce::dontSendNotification);
    box->setTitle(label);
    fields.push_back({std::make_unique<juce::Label>(name + "Label", label), std::move(box)});
    addAndMakeVisible(*fields.back().label);
    addAndMakeVisible(*fields.back().editor);
    layOut();
}

void PresetDialog::addButton(const juce::String& text, int result)
{
    buttons.push_back(std::make_unique<juce::TextButton>(text));
    buttons.back()->onClick = [this, result] { exitModalState(result); };
    addAndMakeVisible(*buttons.back());
    layOut();
}

juce::TextEditor* PresetDialog::getTextEditor(const juce::String& name) const
{
    for (const auto& field : fields)
        if (field.editor->getName() == name)
            if (auto* editor = dynamic_cast<juce::TextEditor*>(field.editor.get())) return editor;
    return nullptr;
}

juce::ComboBox* PresetDialog::getComboBoxComponent(const juce::String& name) const
{
    for (const auto& field : fields)
        if (field.editor->getName() == name)
            if (auto* box = dynamic_cast<juce::ComboBox*>(field.editor.get())) return box;
    return nullptr;
}

juce::String PresetDialog::getTextEditorContents(const juce::String& name) const
{
    const auto* editor = getTextEditor(name);
    return editor != nullptr ? editor->getText() : juce::String();
}

void PresetDialog::layOut()
{
    setSize(kDialogWidth, kMargin + kTitleHeight + messageHeight(message) + 8 +
                              int(fields.size()) * (kRowHeight + 8) + (buttons.empty() ? 0 : kRowHeight + 8) +
                              kMargin);
    resized(); // also when the size stayed: a new button still needs its place
}

void PresetDialog::resized()
{
    auto area = getLocalBounds().reduced(kMargin);
    area.removeFromTop(kTitleHeight);
    messageLabel.setBounds(area.removeFromTop(messageHeight(message)));
    area.removeFromTop(8);
    for (auto& field : fields)
    {
        auto row = area.removeFromTop(kRowHeight);
        field.label->setBounds(row.removeFromLeft(70));
        field.editor->setBounds(row);
        area.removeFromTop(8);
    }
    auto row = area.removeFromBottom(kRowHeight);
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
    {
        (*it)->setBounds(row.removeFromRight(kButtonWidth));
        row.removeFromRight(8);
    }
}

void PresetDialog::paint(juce::Graphics& g)
{
    auto& look = getLookAndFeel();
    const auto bounds = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds, 6.0f);
    g.setColour(findColour(juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle(bounds, 6.0f, 1.0f);
    g.setColour(findColour(juce::AlertWindow::textColourId));
    g.setFont(look.getAlertWindowTitleFont());
    g.drawFittedText(getName(), getLocalBounds().reduced(kMargin).removeFromTop(kTitleHeight),
                     juce::Justification::centredLeft, 1);
}

bool PresetDialog::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        exitModalState(0);
        return true;
    }
    if (key == juce::KeyPress::returnKey && !buttons.empty())
    {
        buttons.front()->onClick();
        return true;
    }
    return false;
}

PresetDialog* PresetDialog::open(std::unique_ptr<PresetDialog> dialog, juce::Component& hostComponent,
                                 std::function<void(int)> done)
{
    auto* shown = dialog.release();
    shown->host = &hostComponent;
    hostComponent.addComponentListener(shown);
    hostComponent.addAndMakeVisible(shown);
    // In the host's look now: name fields framed as the section list is, so each reads as a field.
    for (auto& field : shown->fields)
        if (auto* editor = dynamic_cast<juce::TextEditor*>(field.editor.get()))
        {
            editor->setColour(juce::TextEditor::backgroundColourId,
                              shown->findColour(juce::ComboBox::backgroundColourId));
            editor->setColour(juce::TextEditor::outlineColourId,
                              shown->findColour(juce::ComboBox::outlineColourId));
        }
    shown->setCentrePosition(hostComponent.getLocalBounds().getCentre());
    juce::Component::SafePointer<juce::Component> safeHost(&hostComponent);
    shown->enterModalState(true,
                           juce::ModalCallbackFunction::create(
                               [safeHost, done = std::move(done)](int result)
                               {
                                   if (safeHost != nullptr) done(result);
                               }),
                           true);
    if (auto* first = shown->fields.empty() ? nullptr : shown->fields.front().editor.get())
        if (first->isShowing()) first->grabKeyboardFocus();
    return shown;
}

void PresetDialog::componentBeingDeleted(juce::Component& component)
{
    // The editor is closing: the dialog goes with it instead of blocking the host's windows. The modal
    // manager leaves a component whose parent goes to that parent, so the dialog deletes itself.
    component.removeComponentListener(this);
    component.removeChildComponent(this);
    host = nullptr;
    exitModalState(0);
    delete this;
}

} // namespace ostria::gui
