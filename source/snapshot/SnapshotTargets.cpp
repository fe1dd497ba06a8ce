/*
 * Builds each control the snapshot tool can picture, alone on a Backdrop that owns it and paints
 * the editor's background behind it, or as the whole editor. targets() names these builders once
 * for the run. The other helpers drive an editor into states a user would reach by hand; they act
 * only on a component the "editor" target made, and the lookups search its content by component ID
 * or title through visible components only.
 */
#include "SnapshotTargets.h"

#include "editor/ModControl.h"
#include "editor/OstriaViolinEditor.h"
#include "editor/RangeKeyboard.h"
#include "editor/StringView.h"
#include "editor/ViolinLook.h"
#include "editor/Wheel.h"

namespace ostria::snapshot
{
namespace
{
// The editor's background behind a control, with the rounded panel of the art band when the control sits
// on one, so that a snapshot shows the control as it looks in place.
class Backdrop : public juce::Component
{
  public:
    Backdrop(int width, int height, bool panel) : onPanel(panel)
    {
        // Set before any child exists, so each child added later by hold() draws with it unless it
        // sets its own.
        setLookAndFeel(&look);
        setSize(width, height);
    }
    ~Backdrop() override
    {
        // Children are destroyed while the look and feel is still attached and its member still
        // alive; only then is it detached.
        dropChildren();
        setLookAndFeel(nullptr);
    }

    // Takes a child, placed at its bounds in the backdrop.
    template <typename C> C& hold(std::unique_ptr<C> child, juce::Rectangle<int> bounds)
    {
        child->setBounds(bounds);
        addAndMakeVisible(*child);
        // The reference is taken before ownership moves into the vector; it stays valid because
        // the vector holds pointers, so growing it never moves the child.
        auto& ref = *child;
        children.push_back(std::move(child));
        return ref;
    }

    void paint(juce::Graphics& g) override
    {
        // The whole area gets the background; a control on the art band also gets a rounded panel
        // of radius 12 with a one-pixel outline.
        g.fillAll(juce::Colour(0xff17110d));
        if (!onPanel) return;
        const auto r = getLocalBounds().toFloat();
        g.setColour(juce::Colour(0x52000000));
        g.fillRoundedRectangle(r, 12.0f);
        g.setColour(juce::Colour(0x38d8a660));
        g.drawRoundedRectangle(r, 12.0f, 1.0f);
    }

  protected:
    void dropChildren()
    {
        removeAllChildren();
        children.clear();
    }

  private:
    gui::ViolinLook look;
    bool onPanel;
    std::vector<std::unique_ptr<juce::Component>> children;
};

// The on-screen keyboard with the note state the editor content would own.
class KeyboardHost : public Backdrop
{
  public:
    explicit KeyboardHost(OstriaViolinProcessor& processor) : Backdrop(846, 78, false)
    {
        auto& keyboard = hold(std::make_unique<RangeKeyboard>(processor, state), getLocalBounds());
        keyboard.setKeyWidth(18.8f);
        keyboard.setLowestVisibleKey(24);
    }
    // A derived class's members are destroyed before the base destructor runs, so without this
    // call the keyboard would still be alive, holding a reference to state, when state goes.
    ~KeyboardHost() override { dropChildren(); }

  private:
    juce::MidiKeyboardState state; // outlives the keyboard: the backdrop's children go first
};

std::unique_ptr<juce::Component> wheels(OstriaViolinProcessor& p, bool pitch, bool mod)
{
    // Each wheel is 48 wide: both together make 96, with the pitch wheel at x 0 and the mod wheel
    // at x 48; either alone sits at x 0.
    auto backdrop = std::make_unique<Backdrop>(pitch && mod ? 96 : 48, 78, false);
    int x = 0;
    if (pitch)
    {
        backdrop->hold(std::make_unique<Wheel>(p, "pitch_bend", true), {x, 0, 48, 78});
        x += 48;
    }
    if (mod) backdrop->hold(std::make_unique<Wheel>(p, "mod_wheel", false), {x, 0, 48, 78});
    return backdrop;
}
} // namespace

const std::vector<Target>& targets()
{
    // Built on the first call and kept for the run, so names can be held as plain pointers. The
    // editor is returned bare: it sizes itself from its scale.
    static const std::vector<Target> list{
        {"wheel", "the pitch and mod wheels side by side (96 x 78)",
         [](OstriaViolinProcessor& p) { return wheels(p, true, true); }},
        {"pitchwheel", "the pitch wheel (48 x 78)",
         [](OstriaViolinProcessor& p) { return wheels(p, true, false); }},
        {"modwheel", "the mod wheel (48 x 78)",
         [](OstriaViolinProcessor& p) { return wheels(p, false, true); }},
        {"modcontrol", "the large mod-wheel control (124 x 236)",
         [](OstriaViolinProcessor& p) -> std::unique_ptr<juce::Component>
         {
             auto backdrop = std::make_unique<Backdrop>(124, 236, true);
             backdrop->hold(std::make_unique<ModControl>(p), {0, 0, 124, 236});
             return backdrop;
         }},
        {"stringview", "the string view (434 x 236)",
         [](OstriaViolinProcessor& p) -> std::unique_ptr<juce::Component>
         {
             auto backdrop = std::make_unique<Backdrop>(434, 236, true);
             backdrop->hold(std::make_unique<StringView>(p), {0, 0, 434, 236});
             return backdrop;
         }},
        {"editor", "the whole editor, at --scale (0.75 to 2; 1000 x 664, or 760 with the keyboard row)",
         [](OstriaViolinProcessor& p) -> std::unique_ptr<juce::Component>
         { return std::make_unique<OstriaViolinEditor>(p); }},
        {"keyboard", "the on-screen keyboard (846 x 78)",
         [](OstriaViolinProcessor& p) -> std::unique_ptr<juce::Component>
         { return std::make_unique<KeyboardHost>(p); }},
    };
    return list;
}

void openSettingsPage(juce::Component& component)
{
    if (auto* editor = dynamic_cast<OstriaViolinEditor*>(&component))
    {
        auto& button = editor->getContent().settingsButton;
        // The toggle is set without notification and the click handler run directly, leaving the
        // button on and the handler run once, as after a click.
        button.setToggleState(true, juce::dontSendNotification);
        button.onClick();
    }
}

namespace
{
juce::Component* findControl(juce::Component& parent, const juce::String& idOrTitle)
{
    for (auto* child : parent.getChildren())
    {
        // Hidden components and all under them are skipped; the first match, depth first in child
        // order, wins.
        if (child->isVisible() && (child->getComponentID() == idOrTitle || child->getTitle() == idOrTitle))
            return child;
        if (auto* found = child->isVisible() ? findControl(*child, idOrTitle) : nullptr) return found;
    }
    return nullptr;
}
} // namespace

void showCopyNotice(juce::Component& component)
{
    if (auto* editor = dynamic_cast<OstriaViolinEditor*>(&component))
    {
        auto& notice = editor->getContent().copyWarning;
        notice.message.setText("Another copy of the violin (0.9.0) is installed in "
                               "/Library/Audio/Plug-Ins/VST3. Your music software may load it instead of "
                               "this one (1.0.0).",
                               juce::dontSendNotification);
        notice.setVisible(true);
    }
}

bool openValueEntry(juce::Component& component, const juce::String& id)
{
    auto* editor = dynamic_cast<OstriaViolinEditor*>(&component);
    if (editor == nullptr) return false;
    auto* slider = dynamic_cast<gui::TypableSlider*>(findControl(editor->getContent(), id));
    // Only a slider that offers a typed value qualifies; the result is whether the value entry
    // really opened.
    if (slider == nullptr || slider->onTypeValue == nullptr) return false;
    slider->onTypeValue();
    return editor->getContent().valueEntry.isOpen();
}

bool showTooltip(juce::Component& component, const juce::String& idOrTitle)
{
    auto* editor = dynamic_cast<OstriaViolinEditor*>(&component);
    if (editor == nullptr) return false;
    auto& content = editor->getContent();
    auto* control = findControl(content, idOrTitle);
    auto* client = dynamic_cast<juce::TooltipClient*>(control);
    if (client == nullptr || client->getTooltip().isEmpty()) return false;
    // The pointer rests a little below the control's centre.
    const auto at = content.getLocalArea(control->getParentComponent(), control->getBounds()).getCentre();
    content.tooltipWindow.displayTip(content.localPointToGlobal(at), client->getTooltip());
    // The tooltip window decides for itself whether to appear, so its visibility is the answer.
    return content.tooltipWindow.isVisible();
}

} // namespace ostria::snapshot
