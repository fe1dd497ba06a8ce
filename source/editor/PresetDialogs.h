#pragma once

// The user-preset items at the end of the preset menu and the dialogs they open. The dialogs are
// asynchronous and live inside the editor (no modal loop: audio and the host go on running), so the
// editor's guards see them as any pop-up in front.

#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace ostria
{
class OstriaViolinProcessor;
}

namespace ostria::gui
{

// Menu result numbers of the items; preset items count from 1 and stay far below.
enum class PresetAction
{
    save = 0x40000001,
    saveAs,
    rename,
    remove,
    refresh
};

bool isPresetAction(int result);

// "Save" (over the current user preset), "Save As…", "Rename…" and "Delete…" (of the current user
// preset) and "Refresh", after a separator. Items that need a current user preset are disabled without.
void addPresetActions(juce::PopupMenu& menu, const PresetLibrary& library, const std::string& currentId);

// Runs one item. Dialogs open as children of `host` (the editor content), centred, with the component
// ID "presetDialog"; they close (doing nothing) when the host goes.
void runPresetAction(OstriaViolinProcessor& processor, juce::Component& host, PresetAction action);

// A small dialog of the preset items, drawn in the editor's look inside the editor: a title, a message,
// optional name field and section list, and buttons that close it with their result. A component of the
// editor rather than a window of its own, so it scales with the editor and stays with a plug-in's window.
// Return presses the first button, Escape closes it with 0. It closes (0) when its host is deleted.
class PresetDialog : public juce::Component, private juce::ComponentListener
{
  public:
    PresetDialog(const juce::String& title, const juce::String& message);
    ~PresetDialog() override;

    void addTextEditor(const juce::String& name, const juce::String& initialText, const juce::String& label);
    void addComboBox(const juce::String& name, const juce::StringArray& items, const juce::String& label);
    void addButton(const juce::String& text, int result);
    juce::TextEditor* getTextEditor(const juce::String& name) const;
    juce::ComboBox* getComboBoxComponent(const juce::String& name) const;
    juce::String getTextEditorContents(const juce::String& name) const;

    // Adds the dialog to the host and shows it; `done` receives the button's result and runs only while
    // the host still exists. The dialog deletes itself when closed.
    static PresetDialog* open(std::unique_ptr<PresetDialog> dialog, juce::Component& host,
                              std::function<void(int)> done);

    const juce::String message;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;

  private:
    void componentBeingDeleted(juce::Component&) override;
    void layOut();

    struct Field
    {
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::Component> editor;
    };
    std::vector<Field> fields;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::Label messageLabel;
    juce::Component* host = nullptr;
};

} // namespace ostria::gui
