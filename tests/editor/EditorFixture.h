#pragma once

#include "OstriaViolinEditor.h"
#include "OstriaViolinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// The framework's own step of its message loop (defined in its Linux messaging code): the tests run the
// loop for a while without a modal loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace ostria::editortest
{

// Runs the message loop (async updates, timers) for about `milliseconds`.
inline void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(1);
}

// Runs the message loop until `done` holds or about a second has passed; returns `done()`.
template <typename Condition> bool pumpUntil(Condition done)
{
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(1);
    return done();
}

inline juce::File noUserPresets()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-no-user-presets");
}

// A processor made as the given wrapper makes it (the standalone plays the computer keyboard, a plug-in
// does not), with no user presets.
inline std::unique_ptr<OstriaViolinProcessor>
makeProcessor(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<OstriaViolinProcessor>(noUserPresets());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Closes an editor the way a host does.
inline void closeEditor(OstriaViolinProcessor& processor, std::unique_ptr<OstriaViolinEditor>& editor)
{
    if (editor == nullptr) return;
    processor.editorBeingDeleted(editor.get());
    editor.reset();
}

// What a click does to a button: flip it when clicking toggles it, then its click handler.
inline void click(juce::Button& button)
{
    if (button.getClickingTogglesState())
        button.setToggleState(!button.getToggleState(), juce::dontSendNotification);
    if (button.onClick) button.onClick();
}

// Lists one display with the given usable area while it lives (the headless desktop lists none), then
// puts back what was listed before.
struct ScopedScreen
{
    explicit ScopedScreen(juce::Rectangle<int> area)
    {
        saved = displays().displays;
        juce::Displays::Display screen{};
        screen.isMain = true;
        screen.totalArea = screen.userArea = area;
        screen.scale = 1.0;
        screen.dpi = 96.0;
        displays().displays.clearQuick();
        displays().displays.add(screen);
    }
    ~ScopedScreen() { displays().displays = saved; }
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;

    static juce::Displays& displays()
    {
        return const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    }
    juce::Array<juce::Displays::Display> saved;
};

} // namespace ostria::editortest
