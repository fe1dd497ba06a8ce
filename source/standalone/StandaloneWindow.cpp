/*
 * Shows the processor's editor in a decorated window, sizes the window to the editor and the
 * editor to its display, and serves the Options menu. Content owns the editor and takes the
 * editor's size whenever it changes. Constrainer asks Content for the editor's own constrainer, so
 * window drags obey the editor's limits. The window keeps Constrainer's content pointer aimed at
 * the live Content and clears it before that Content is destroyed. Menu choices and file choosers
 * run asynchronously and check a SafePointer before touching the window. Teardown runs in a fixed
 * order: stop audio, drop the content and its editor, then the holder.
 */
#include "StandaloneWindow.h"

#include "StateFiles.h"
#include "editor/OstriaViolinEditor.h"

namespace ostria::gui
{

// Holds the editor and keeps the window's size following the editor's.
class StandaloneWindow::Content : public juce::Component, private juce::ComponentListener
{
  public:
    explicit Content(StandaloneWindow& w) : owner(w)
    {
        // The holder must already hold a processor: the pointer is used without a null check.
        auto* processor = owner.getAudioProcessor();
        // A processor without its own editor gets the generic parameter editor;
        // createEditorIfNeeded may still return null, which the check below allows for.
        editor.reset(processor->hasEditor() ? processor->createEditorIfNeeded()
                                            : new juce::GenericAudioProcessorEditor(*processor));
        if (editor != nullptr)
        {
            editor->addComponentListener(this);
            // Taking the editor's size now, before the window owns this Content, lets
            // setContentOwned in updateContent size the window around the editor.
            componentMovedOrResized(*editor, false, true);
            addAndMakeVisible(editor.get());
        }
    }

    ~Content() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener(this);
            // The listener is removed first so no resize callback reaches a half-destroyed
            // Content. The processor is told before the editor is freed, so the holder and its
            // processor must still exist; the window clears its content before it resets the
            // holder.
            owner.pluginHolder->processor->editorBeingDeleted(editor.get());
            editor = nullptr;
        }
    }

    void resized() override
    {
        if (editor == nullptr) return;
        const auto area = getLocalBounds();
        // The origin is mapped back through the editor's transform. For a scaled editor, its drawn
        // top-left then lands on Content's corner rather than at a scaled offset.
        const auto topLeft = area.getTopLeft().toFloat().transformedBy(editor->getTransform().inverted());
        // Set while the resize came from the editor itself, so the editor is only moved, not
        // resized back. Otherwise it gets the area in its own coordinates: with a 2x transform, an
        // 800x600 Content gives a 400x300 editor area.
        if (preventResizingEditor)
            editor->setTopLeftPosition(topLeft.roundToInt());
        else
            editor->setBoundsConstrained(
                editor->getLocalArea(this, area.toFloat()).withPosition(topLeft).toNearestInt());
    }

    // Gives the editor the room the display offers inside the window's decoration.
    void fitEditorInto(juce::Rectangle<int> displayArea)
    {
        // Only the violin editor can refit itself; any other editor keeps its size.
        if (auto* violinEditor = dynamic_cast<ostria::OstriaViolinEditor*>(editor.get()))
            violinEditor->fitInto(computeBorder().subtractedFrom(displayArea));
    }

    juce::ComponentBoundsConstrainer* getEditorConstrainer() const
    {
        return editor != nullptr ? editor->getConstrainer() : nullptr;
    }

    juce::BorderSize<int> computeBorder() const
    {
        juce::BorderSize<int> frame;
        // Before the window has a peer on screen, the OS frame counts as zero and only the title
        // bar and content border remain.
        if (auto* peer = owner.getPeer())
            if (const auto size = peer->getFrameSizeIfPresent()) frame = *size;
        return frame.addedTo(owner.getContentComponentBorder());
    }

  private:
    void componentMovedOrResized(juce::Component&, bool, bool) override
    {
        // The flag stays set through setSize, so the resized() it triggers only repositions the
        // editor; without it the two resizes would feed back into each other.
        const juce::ScopedValueSetter<bool> scope(preventResizingEditor, true);
        if (editor != nullptr)
        {
            // This is the editor's bounds as Content sees them, so its transform is included: a
            // 400x300 editor at 2x gives an 800x600 Content.
            const auto area = getLocalArea(editor.get(), editor->getLocalBounds());
            setSize(area.getWidth(), area.getHeight());
        }
    }

    StandaloneWindow& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool preventResizingEditor = false;
};

// Lets the editor's own limits and aspect ratio decide every size the user drags the window to.
void StandaloneWindow::Constrainer::checkBounds(juce::Rectangle<int>& bounds,
                                                const juce::Rectangle<int>& previous,
                                                const juce::Rectangle<int>& limits, bool stretchingTop,
                                                bool stretchingLeft, bool stretchingBottom,
                                                bool stretchingRight)
{
    // With no editor constrainer, the base class alone handles the drag.
    auto* decorated = content != nullptr ? content->getEditorConstrainer() : nullptr;
    if (decorated == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, stretchingTop, stretchingLeft,
                                                      stretchingBottom, stretchingRight);
        return;
    }

    const auto border = content->computeBorder();
    const auto requested = bounds;
    // The decoration is stripped so the editor's constrainer judges only the room the editor
    // itself gets; it is added back afterwards.
    border.subtractFrom(bounds);
    decorated->checkBounds(bounds, border.subtractedFrom(previous), limits, stretchingTop, stretchingLeft,
                           stretchingBottom, stretchingRight);
    border.addTo(bounds);
    // Only the size is taken from the editor's constrainer; the position comes from the drag and
    // is then corrected below.
    bounds = bounds.withPosition(requested.getPosition());

    // The edge opposite the dragged one stays put. For example, previous y 100 and bottom 700,
    // dragging the top up and clamped to height 620: withBottomY(700) gives y 80.
    if (stretchingTop && !stretchingBottom) bounds = bounds.withBottomY(previous.getBottom());
    if (!stretchingTop && stretchingBottom) bounds = bounds.withY(previous.getY());
    if (stretchingLeft && !stretchingRight) bounds = bounds.withRightX(previous.getRight());
    if (!stretchingLeft && stretchingRight) bounds = bounds.withX(previous.getX());
}

StandaloneWindow::StandaloneWindow(const juce::String& title, juce::Colour backgroundColour,
                                   std::unique_ptr<juce::StandalonePluginHolder> holder)
    : juce::DocumentWindow(title, backgroundColour,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      pluginHolder(std::move(holder))
{
    // Set before any content exists, so every later bounds change goes through Constrainer.
    setConstrainer(&constrainer);
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                               false);
    // Added through Component's own method so the button is a child of the window itself, where
    // resized places it in the title bar.
    juce::Component::addAndMakeVisible(optionsButton);
    optionsButton.addListener(this);
    // The menu opens on press rather than on release.
    optionsButton.setTriggeredOnMouseDown(true);
    // The editor keeps the keyboard: a focused button here would take the letter keys from it for good.
    optionsButton.setWantsKeyboardFocus(false);

    // The editor must exist before its resizability is read and before the fit below.
    updateContent();
    // Before the fit below: a resizable window's border is part of what must fit on the screen.
    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor()) setResizable(editor->isResizable(), false);

    // The saved position, kept on the display it falls on; centred on the main display otherwise. The
    // window never outgrows that display: the editor takes the largest scale that fits.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A saved coordinate equal to this value reads as no saved position.
    constexpr int unset = -100;
    const auto* settings = pluginHolder->settings.get();
    const int x = settings != nullptr ? settings->getIntValue("windowX", unset) : unset;
    const int y = settings != nullptr ? settings->getIntValue("windowY", unset) : unset;
    // Both coordinates must be saved; one alone falls back to centring.
    const bool saved = x != unset && y != unset;
    const auto* display = saved ? displays.getDisplayForPoint({x, y}) : displays.getPrimaryDisplay();
    // A saved point that lies on no current display falls back to the primary one.
    if (display == nullptr) display = displays.getPrimaryDisplay();
    juce::Rectangle<int> area = getBounds();
    if (display != nullptr)
    {
        const auto limits = display->userArea;
        shownOn = limits;
        // The editor is fitted before the width and height are read, so the window is placed at
        // its fitted size.
        if (constrainer.content != nullptr) constrainer.content->fitEditorInto(limits);
        const auto width = getWidth(), height = getHeight();
        // The saved position is clamped to keep the window inside the user area. With area x
        // 0..1920, width 800 and saved x 1500, x becomes 1120. A window wider than the area keeps
        // x at the area's left edge through jmax.
        area =
            saved
                ? juce::Rectangle<int>(
                      juce::jlimit(limits.getX(), juce::jmax(limits.getX(), limits.getRight() - width), x),
                      juce::jlimit(limits.getY(), juce::jmax(limits.getY(), limits.getBottom() - height), y),
                      width, height)
                : juce::Rectangle<int>(width, height).withCentre(limits.getCentre());
    }
    // This goes through Constrainer, so the editor's limits apply to the first placement too.
    setBoundsConstrained(area);
}

StandaloneWindow::~StandaloneWindow()
{
    // Stored while the holder still exists; the settings object belongs to the holder.
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue("windowX", getX());
        settings->setValue("windowY", getY());
    }
    pluginHolder->stopPlaying();
    // The pointer is cleared first, so no bounds check during content removal reaches a deleted
    // Content.
    constrainer.content = nullptr;
    clearContentComponent();
    // The holder goes last, because Content's destructor uses the holder's processor.
    pluginHolder = nullptr;
}

void StandaloneWindow::resetToDefaultState()
{
    // The order matters: audio stops, the old editor is deleted while its processor still exists,
    // then the processor is deleted.
    pluginHolder->stopPlaying();
    constrainer.content = nullptr;
    clearContentComponent();
    pluginHolder->deletePlugin();
    // The stored state is removed, so the settings keep nothing of the old processor.
    if (auto* settings = pluginHolder->settings.get()) settings->removeValue("filterState");
    pluginHolder->createPlugin();
    updateContent();
    // updateContent has just set constrainer.content. shownOn is empty only when construction
    // found no display.
    if (!shownOn.isEmpty()) constrainer.content->fitEditorInto(shownOn);
    pluginHolder->startPlaying();
}

void StandaloneWindow::closeButtonPressed()
{
    // Without an application instance, the window quits directly.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::moved()
{
    juce::DocumentWindow::moved();
    // Moved onto another display: fit the room that one offers.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getBounds());
    // Moves within the same display's user area cause no refit; only a change of display does.
    if (display == nullptr || display->userArea == shownOn || constrainer.content == nullptr) return;
    shownOn = display->userArea;
    constrainer.content->fitEditorInto(shownOn);
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    // The button sits 8 px in from the left and 6 px from the top, 60 px wide, with its height
    // following the title bar.
    optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::updateContent()
{
    auto* content = new Content(*this);
    // The constrainer points at the new content before the window takes it, so a bounds check
    // during the hand-over consults the current editor.
    constrainer.content = content;
    setContentOwned(content, true);
}

void StandaloneWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem(1, TRANS("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem(2, TRANS("Save current state..."));
    menu.addItem(3, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(4, TRANS("Reset to default state"));

    // The menu is asynchronous: the window may be gone before a choice is made. Result 0 means the
    // menu was dismissed.
    juce::Component::SafePointer<StandaloneWindow> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton),
                       [self](int result)
                       {
                           if (self != nullptr && result != 0) self->handleMenuResult(result);
                       });
}

void StandaloneWindow::handleMenuResult(int result)
{
    switch (result)
    {
    case 1:
        pluginHolder->showAudioSettingsDialog();
        break;
    case 2:
        saveStateAs();
        break;
    case 3:
        loadState();
        break;
    case 4:
        resetToDefaultState();
        break;
    default:
        break;
    }
}

namespace
{
juce::File lastStateFile(juce::StandalonePluginHolder& holder)
{
    // With no settings, the result is a null File, which proposedStateFile turns into the
    // documents folder.
    return holder.settings != nullptr ? juce::File(holder.settings->getValue("lastStateFile")) : juce::File();
}

void rememberStateFile(juce::StandalonePluginHolder& holder, const juce::File& file)
{
    if (holder.settings != nullptr) holder.settings->setValue("lastStateFile", file.getFullPathName());
}

void tellFailure(const juce::String& title, const juce::String& message)
{
    // An empty message means success, and nothing is shown.
    if (message.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace

void StandaloneWindow::saveStateAs()
{
    // The chooser is kept as a member because launchAsync needs it alive until its callback runs;
    // a new chooser replaces the previous one.
    stateChooser = std::make_unique<juce::FileChooser>(TRANS("Save current state"),
                                                       proposedStateFile(lastStateFile(*pluginHolder)),
                                                       juce::String("*") + kStateFileExtension);
    juce::Component::SafePointer<StandaloneWindow> self(this);
    stateChooser->launchAsync(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
            juce::FileBrowserComponent::warnAboutOverwriting,
        [self](const juce::FileChooser& chooser)
        {
            // A null result means the user cancelled.
            if (self == nullptr || chooser.getResult() == juce::File()) return;
            const auto file = withStateExtension(chooser.getResult());
            // The chosen path is remembered even when the save then fails.
            rememberStateFile(*self->pluginHolder, file);
            tellFailure(TRANS("Error whilst saving"), saveStateFile(*self->pluginHolder->processor, file));
        });
}

void StandaloneWindow::loadState()
{
    stateChooser = std::make_unique<juce::FileChooser>(TRANS("Load a saved state"),
                                                       proposedStateFile(lastStateFile(*pluginHolder)),
                                                       juce::String("*") + kStateFileExtension);
    juce::Component::SafePointer<StandaloneWindow> self(this);
    stateChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [self](const juce::FileChooser& chooser)
                              {
                                  if (self == nullptr || chooser.getResult() == juce::File()) return;
                                  const auto file = chooser.getResult();
                                  rememberStateFile(*self->pluginHolder, file);
                                  auto* processor = self->pluginHolder->processor.get();
                                  auto* violin = dynamic_cast<OstriaViolinProcessor*>(processor);
                                  tellFailure(TRANS("Error whilst loading"),
                                              loadStateFile(file,
                                                            [processor, violin](const void* data, int size)
                                                            {
                                                                // The violin processor can refuse bad data. Any
                                                                // other processor has no way to report that, so its
                                                                // load counts as accepted.
                                                                if (violin != nullptr)
                                                                    return violin->restoreState(data, size);
                                                                processor->setStateInformation(data, size);
                                                                return true;
                                                            }));
                              });
}

} // namespace ostria::gui
