#include "KeyboardFocus.h"

namespace ostria
{

HeldNotesGuard::HeldNotesGuard(juce::Component& c, juce::MidiKeyboardState& state, ComputerKeyboard& keys)
    : content(&c), keyboardState(&state), computerKeyboard(&keys), lastScreenPosition(c.getScreenPosition()),
      wasForeground(juce::Process::isForegroundProcess())
{
    content->addMouseListener(this, true);
}

HeldNotesGuard::~HeldNotesGuard()
{
    listenEverywhere(false);
    content->removeMouseListener(this);
    cancelPendingUpdate();
    release();
}

void HeldNotesGuard::listenEverywhere(bool everywhere)
{
    if (everywhere == listeningEverywhere) return;
    listeningEverywhere = everywhere;
    // Heard everywhere, a click in the editor would come twice.
    if (everywhere)
    {
        content->removeMouseListener(this);
        juce::Desktop::getInstance().addGlobalMouseListener(this);
    }
    else
    {
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
        content->addMouseListener(this, true);
    }
}

void HeldNotesGuard::release()
{
    computerKeyboard->releaseAll();
    // Also stops notes held with the mouse; their note-offs reach the processor through the player.
    keyboardState->allNotesOff(0);
}

void HeldNotesGuard::lookNow()
{
    const auto position = content->getScreenPosition();
    const bool foreground = isForeground();
    const bool blocked = content->isCurrentlyBlockedByAnotherModalComponent();
    if (position != lastScreenPosition || (wasForeground && !foreground) || (blocked && !wasBlocked))
        release();
    lastScreenPosition = position;
    wasForeground = foreground;
    if (blocked != wasBlocked)
    {
        wasBlocked = blocked;
        listenEverywhere(blocked);
        // Keys let go behind the pop-up were never seen here: take their state as it is now.
        if (!blocked) computerKeyboard->releaseAll();
        if (onPopupChanged) onPopupChanged(blocked);
    }
}

void HeldNotesGuard::clicked()
{
    lastClickMs = nowMs();
    triggerAsyncUpdate();
}

bool HeldNotesGuard::clickedJustNow() const
{
    return nowMs() - lastClickMs < 1000.0;
}

EditorKeyboardFocus::EditorKeyboardFocus(juce::Component& c) : content(&c) {}

EditorKeyboardFocus::~EditorKeyboardFocus()
{
    if (listening) content->removeMouseListener(this);
}

namespace
{
void neverTakeFocusOnClick(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::TextEditor*>(child) == nullptr) child->setMouseClickGrabsKeyboardFocus(false);
        neverTakeFocusOnClick(*child);
    }
}
} // namespace

void EditorKeyboardFocus::configure(bool isStandalone)
{
    neverTakeFocusOnClick(*content);
    if (!isStandalone) return;

    content->setWantsKeyboardFocus(true);
    content->addMouseListener(this, true);
    listening = true;
    juce::Component::SafePointer<juce::Component> safe(content);
    juce::MessageManager::callAsync(
        [safe]
        {
            if (safe != nullptr && safe->isShowing()) safe->grabKeyboardFocus();
        });
}

void EditorKeyboardFocus::mouseDown(const juce::MouseEvent& e)
{
    if (dynamic_cast<juce::TextEditor*>(e.originalComponent) != nullptr) return;
    content->grabKeyboardFocus();
}

void EditorKeyboardFocus::popupOpened()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    focusBeforePopup =
        focused != nullptr && (focused == content || content->isParentOf(focused)) ? focused : content;
}

void EditorKeyboardFocus::popupClosed(bool closedByClickHere)
{
    // A click on a menu item moves the window system's focus to the menu's own window, which is gone
    // by now: the framework may then count the application as in the background.
    if (!listening || !content->isShowing() || content->hasKeyboardFocus(true)) return;
    if (!closedByClickHere && !isForeground()) return;
    if (auto* peer = content->getPeer(); peer == nullptr || peer->isMinimised()) return;
    auto* target = focusBeforePopup != nullptr && focusBeforePopup->isShowing()
                       ? focusBeforePopup.getComponent()
                       : content;
    focusBeforePopup = nullptr;
    target->grabKeyboardFocus();
}

} // namespace ostria
