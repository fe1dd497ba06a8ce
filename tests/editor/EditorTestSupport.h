#pragma once

#include "OstriaViolinProcessor.h"
#include "TempPresetFolder.h"
#include "editor/Faces.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostria::testing
{

// Records what a host sees of parameter changes: "begin:id", "set:id", "end:id" in order.
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostRecorder() override { processor.removeListener(this); }

    std::string idOf(int index) const
    {
        auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return param != nullptr ? param->paramID.toStdString() : "?";
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.push_back("set:" + idOf(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin:" + idOf(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end:" + idOf(index));
    }

    int count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }

    // True when every change of the parameter lies inside one begin/end pair and there is exactly one pair.
    bool oneGesture(const std::string& id) const
    {
        int depth = 0, pairs = 0;
        for (const auto& e : events)
        {
            if (e == "begin:" + id) ++depth, ++pairs;
            if (e == "end:" + id) --depth;
            if (e == "set:" + id && depth != 1) return false;
            if (depth < 0 || depth > 1) return false;
        }
        return pairs == 1 && depth == 0;
    }

    juce::AudioProcessor& processor;
    std::vector<std::string> events;
};

// Counts a component's repaint requests: the framework hands every repaint to the component's cached
// image first, which this is (it then stops the request: nothing is drawn on screen in these tests).
struct RepaintCounter : juce::CachedComponentImage
{
    int* count;
    explicit RepaintCounter(int* c) : count(c) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++*count, false; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++*count, false; }
    void releaseResources() override {}
};

inline void countRepaints(juce::Component& c, int& count)
{
    c.setVisible(true);
    c.setCachedComponentImage(new RepaintCounter(&count));
    count = 0;
}

// Colours equal to within a rounding step per channel (the renderer stores premultiplied values).
inline bool sameColour(juce::Colour a, juce::uint32 b, int tolerance = 2)
{
    const juce::Colour e(b);
    return std::abs(a.getAlpha() - e.getAlpha()) <= tolerance &&
           std::abs(a.getRed() - e.getRed()) <= tolerance &&
           std::abs(a.getGreen() - e.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - e.getBlue()) <= tolerance;
}

} // namespace ostria::testing

namespace juce
{
// The framework's own step of the Linux message loop (what its dispatch loop calls).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace ostria::testing
{

// Delivers every message already posted to the message thread (asynchronous updates, modal callbacks,
// button clicks), as the running event loop would.
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

// A desktop window that is not there: lets a component be "on screen" with no display, so that the
// framework's own hit tests (which ask the window) work in tests.
struct HeadlessPeer : juce::ComponentPeer
{
    explicit HeadlessPeer(juce::Component& c) : juce::ComponentPeer(c, 0) {}
    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& r, bool) override { bounds = r; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override
    {
        return p + bounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override
    {
        return p - bounds.getPosition().toFloat();
    }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

    juce::Rectangle<int> bounds;
};

// With no display the desktop lists no screen, and pop-up menus need one to place themselves: lists one
// screen of 1920 x 1080 logical pixels.
inline void ensureHeadlessScreen()
{
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    if (!displays.displays.isEmpty()) return;
    juce::Displays::Display screen{};
    screen.isMain = true;
    screen.totalArea = screen.userArea = {0, 0, 1920, 1080};
    screen.scale = 1.0;
    screen.dpi = 96.0;
    displays.displays.add(screen);
}

// A component of type C that goes "on screen" through a headless peer.
template <typename C> struct OnScreen : C
{
    using C::C;
    juce::ComponentPeer* createNewPeer(int, void*) override { return new HeadlessPeer(*this); }
    void show()
    {
        ensureHeadlessScreen();
        this->setVisible(true);
        this->addToDesktop(0);
    }
};

// Synthesised mouse gestures on one component, delivered straight to its handlers in the order the
// framework delivers them.
struct Mouse
{
    juce::Component& target;
    juce::Point<float> downAt;

    juce::MouseEvent event(juce::Point<float> at, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                                &target, now, downAt, now, clicks, at != downAt);
    }
    void down(juce::Point<float> at, int clicks = 1)
    {
        downAt = at;
        target.mouseDown(event(at, clicks));
    }
    void drag(juce::Point<float> at) { target.mouseDrag(event(at)); }
    void up(juce::Point<float> at) { target.mouseUp(event(at)); }
    void click(juce::Point<float> at)
    {
        down(at);
        up(at);
    }
    // down, up, down, double-click, up.
    void doubleClick(juce::Point<float> at)
    {
        click(at);
        down(at, 2);
        target.mouseDoubleClick(event(at, 2));
        up(at);
    }
};

// A processor over an empty preset folder of its own, with a recorder of what the host sees.
class EditorFixture : public ::testing::Test
{
  protected:
    EditorFixture() { rebuild(); }

    // A new processor, reading whatever user presets the folder holds now.
    void rebuild()
    {
        host.reset();
        processor = std::make_unique<OstriaViolinProcessor>(temp.folder);
        host = std::make_unique<HostRecorder>(*processor);
    }

    float get(const char* id) const { return processor->parameterTree.getRawParameterValue(id)->load(); }
    void set(const char* id, float value) const
    {
        auto* param = processor->parameterTree.getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(value));
    }
    float defaultOf(const char* id) const
    {
        auto* param = processor->parameterTree.getParameter(id);
        return param->convertFrom0to1(param->getDefaultValue());
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TempPresetFolder temp;
    std::unique_ptr<OstriaViolinProcessor> processor;
    std::unique_ptr<HostRecorder> host;
};

// Renders a component into an ARGB image at scale 1 (with its children).
inline juce::Image render(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

// Whether the image holds, in the given area, exactly what drawing the text there with this face, height,
// colour and justification onto nothing gives: the same glyphs, font and colour. The area must hold
// nothing else of the drawing.
inline bool showsText(const juce::Image& image, juce::Rectangle<float> area, const juce::String& text,
                      int face, float height, juce::uint32 colour,
                      juce::Justification justification = juce::Justification::centred,
                      std::optional<juce::Rectangle<int>> compareOnly = std::nullopt)
{
    juce::Image expected(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g(expected);
        g.setFont(gui::makeFont(face, height));
        g.setColour(juce::Colour(colour));
        g.drawText(text, area, justification, false);
    }
    const auto region =
        compareOnly.value_or(area.getSmallestIntegerContainer()).getIntersection(image.getBounds());
    bool anyInk = false;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            if (image.getPixelAt(x, y) != expected.getPixelAt(x, y)) return false;
            anyInk = anyInk || expected.getPixelAt(x, y).getAlpha() > 0;
        }
    return anyInk || text.isEmpty();
}

} // namespace ostria::testing
