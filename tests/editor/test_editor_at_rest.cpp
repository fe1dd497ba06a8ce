// The editor at rest: its display ticks repaint nothing while nothing moves, and a change repaints only
// the controls (and the parts of them) that show it. The ticks come from one poll that runs on the
// window's frames, at 30 a second whatever the frame rate.
#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostria
{
namespace
{
using namespace editortest;

// Every repaint request of a component, with its area, stopped before it reaches the screen (the
// framework hands each request to the component's cached image first).
struct RepaintLog : juce::CachedComponentImage
{
    juce::Component& owner;
    std::vector<juce::Rectangle<int>>& areas;
    RepaintLog(juce::Component& c, std::vector<juce::Rectangle<int>>& log) : owner(c), areas(log) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return areas.push_back(owner.getLocalBounds()), false; }
    bool invalidate(const juce::Rectangle<int>& area) override { return areas.push_back(area), false; }
    void releaseResources() override {}
};

class EditorAtRest : public ::testing::Test
{
  protected:
    static constexpr int block = 256;

    void SetUp() override
    {
        processor = makeProcessor();
        processor->setPlayConfigDetails(0, 2, 48000.0, block);
        processor->prepareToPlay(48000.0, block);
        editor = std::make_unique<OstriaViolinEditor>(*processor);
        editor->setVisible(true);
        log(*editor);
    }
    void TearDown() override { closeEditor(*processor, editor); }

    EditorContent& content() { return editor->getContent(); }

    void log(juce::Component& c)
    {
        if (c.getCachedComponentImage() == nullptr)
            c.setCachedComponentImage(new RepaintLog(c, repaints[&c]));
        for (auto* child : c.getChildren())
            log(*child);
    }
    void clearLog()
    {
        for (auto& entry : repaints)
            entry.second.clear();
    }
    size_t totalRepaints() const
    {
        size_t n = 0;
        for (const auto& entry : repaints)
            n += entry.second.size();
        return n;
    }
    const std::vector<juce::Rectangle<int>>& of(juce::Component& c) { return repaints[&c]; }

    // One tick's worth of audio (about 33 ms at 48 kHz), with the given MIDI at its start, then the tick.
    void tick(const std::vector<juce::MidiMessage>& messages = {})
    {
        for (int b = 0; b < 6; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& m : messages)
                    midi.addEvent(m, 0);
            processor->processBlock(buffer, midi);
        }
        content().tickDisplays();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<OstriaViolinProcessor> processor;
    std::unique_ptr<OstriaViolinEditor> editor;
    juce::AudioBuffer<float> buffer{2, block};
    std::map<juce::Component*, std::vector<juce::Rectangle<int>>> repaints;
};

TEST_F(EditorAtRest, NothingPlayingRepaintsNothing)
{
    ticks(60); // settle after construction: the mod control's trail, the first published values
    clearLog();
    ticks(300); // ten seconds
    EXPECT_EQ(totalRepaints(), 0u);
}

TEST_F(EditorAtRest, AfterANoteRingsOutTheRepaintsStop)
{
    tick({juce::MidiMessage::noteOn(1, 69, juce::uint8(100))});
    ticks(30);
    EXPECT_GT(of(content().stringView).size(), 20u); // the string shimmers while it sounds
    tick({juce::MidiMessage::noteOff(1, 69)});
    ticks(8 * 30); // the strings ring out below what the view shows
    clearLog();
    ticks(150);
    EXPECT_EQ(totalRepaints(), 0u);
}

// Which of the polled controls a change repaints within one tick, and how much of them.
TEST_F(EditorAtRest, AChangeRepaintsOnlyTheControlsThatShowIt)
{
    struct Case
    {
        std::string what;
        std::function<void()> change;
        bool pitchWheel, modWheel, modControl, stringView, keyboard;
    };
    const auto setParameter = [this](const char* id, float value)
    {
        auto* p = processor->parameterTree.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    };
    const std::vector<Case> cases = {
        {"MIDI mod wheel", [this] { tick({juce::MidiMessage::controllerEvent(1, 1, 90)}); }, false, true,
         true, false, false},
        {"MIDI pitch bend", [this] { tick({juce::MidiMessage::pitchWheel(1, 12000)}); }, true, false, false,
         false, false},
        {"\"bow_control\" from the host",
         [&]
         {
             setParameter("bow_control", 6.0f);
             tick();
         },
         false, true, true, false, false},
        // Last: the note goes on sounding.
        {"MIDI note", [this] { tick({juce::MidiMessage::noteOn(1, 72, juce::uint8(100))}); }, false, false,
         false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ticks(60);
        clearLog();
        c.change();
        EXPECT_EQ(!of(content().pitchWheel).empty(), c.pitchWheel);
        EXPECT_EQ(!of(content().modulationWheel).empty(), c.modWheel);
        EXPECT_EQ(!of(content().modControl).empty(), c.modControl);
        EXPECT_EQ(!of(content().stringView).empty(), c.stringView);
        EXPECT_EQ(!of(content().keyboard).empty(), c.keyboard);
    }
}

// What the content draws itself (a knob's caption and value, the help line) lies inside what a change
// of it repaints.
TEST_F(EditorAtRest, AChangeRepaintsWhereTheContentDrawsIt)
{
    auto& c = content();
    const auto covered = [&](juce::Rectangle<int> drawn)
    {
        const auto& areas = of(c);
        return std::any_of(areas.begin(), areas.end(), [&](auto area) { return area.contains(drawn); });
    };
    const int n = int(c.knobs.size());
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE(c.knobs[size_t(i)]->caption);
        clearLog();
        auto& slider = c.knobs[size_t(i)]->slider;
        const double middle = 0.5 * (slider.getMinimum() + slider.getMaximum());
        slider.setValue(slider.getValue() > middle ? slider.getMinimum() : slider.getMaximum(),
                        juce::sendNotificationSync);
        const auto column = layout::knobColumn(i, n);
        EXPECT_TRUE(covered(column.caption));
        EXPECT_TRUE(covered(column.value));
    }
    clearLog();
    c.setKeyboardShown(true);
    clearLog();
    ASSERT_TRUE(c.keyPressed(juce::KeyPress('x', {}, 'x')));
    EXPECT_TRUE(covered(layout::helpLine));
}

TEST_F(EditorAtRest, AHeldNoteRepaintsItsOwnKeyNotTheKeyboard)
{
    auto& keyboard = content().keyboard;
    ticks(10);
    clearLog();
    tick({juce::MidiMessage::noteOn(1, 72, juce::uint8(100))});
    const auto key = keyboard.getRectangleForKey(72).getSmallestIntegerContainer();
    ASSERT_FALSE(of(keyboard).empty());
    for (const auto& area : of(keyboard))
        EXPECT_TRUE(key.contains(area)) << area.toString() << " outside " << key.toString();

    // A second note held and the first let go: two keys, nothing else.
    clearLog();
    tick({juce::MidiMessage::noteOn(1, 76, juce::uint8(100)), juce::MidiMessage::noteOff(1, 72)});
    const auto other = keyboard.getRectangleForKey(76).getSmallestIntegerContainer();
    ASSERT_EQ(of(keyboard).size(), 2u);
    for (const auto& area : of(keyboard))
        EXPECT_TRUE(key.contains(area) || other.contains(area)) << area.toString();
}

TEST_F(EditorAtRest, WhatTheModWheelDoesRepaintsOnlyItsCaption)
{
    auto& wheel = content().modulationWheel;
    auto* bowControl = processor->parameterTree.getParameter("bow_control");
    ticks(10);
    const auto setBowControl = [&](float choice)
    {
        clearLog();
        bowControl->setValueNotifyingHost(bowControl->convertTo0to1(choice));
        tick();
    };
    setBowControl(1.0f); // another choice that the caption also calls "VIBRATO"
    EXPECT_TRUE(of(wheel).empty());
    setBowControl(2.0f); // "BOW"
    ASSERT_EQ(of(wheel).size(), 1u);
    EXPECT_LT(of(wheel)[0].getHeight(), wheel.getHeight() / 3);
    EXPECT_EQ(of(wheel)[0].getBottom(), wheel.getHeight());
    const auto painted =
        layout::wheel::setting(layout::wheel::wellBottom(wheel.getHeight()), wheel.getWidth());
    EXPECT_TRUE(of(wheel)[0].contains(painted.getIntersection(wheel.getLocalBounds()))) << painted.toString();
    EXPECT_TRUE(of(content().pitchWheel).empty());
}

// No control keeps a timer of its own: the one poll on the window's frames ticks them all, so an editor
// that is not on screen, or closed, wakes nothing.
TEST_F(EditorAtRest, NoControlRunsATimerOfItsOwn)
{
    std::vector<juce::Component*> all;
    std::function<void(juce::Component&)> collect = [&](juce::Component& c)
    {
        all.push_back(&c);
        for (auto* child : c.getChildren())
            collect(*child);
    };
    collect(content());
    for (auto* c : all)
    {
        const auto* timer = dynamic_cast<juce::Timer*>(c);
        EXPECT_TRUE(timer == nullptr || !timer->isTimerRunning()) << c->getTitle() << " " << c->getName();
    }
    // The framework's keyboard keeps its timer in a private base.
    EXPECT_FALSE(((juce::Timer&)content().keyboard).isTimerRunning());
}

// The preset's changed mark reaches the header on the editor's tick: the processor itself polls for no
// editor, so with none open it does no work for one.
TEST_F(EditorAtRest, APresetChangeReachesTheHeaderOnTheNextTick)
{
    ticks(2);
    const auto before = content().presetLabel.getText();
    auto* vibrato = processor->parameterTree.getParameter("vibrato");
    vibrato->setValueNotifyingHost(vibrato->getValue() < 0.5f ? 0.9f : 0.1f);
    EXPECT_EQ(content().presetLabel.getText(), before);
    content().tickDisplays();
    EXPECT_EQ(content().presetLabel.getText(), before + " *");
}

// Drawn off screen (no window of its own: these tests, the picture tool) the editor ticks on a timer, so
// that it still follows the processor; a window's frames replace the timer.
TEST_F(EditorAtRest, WithoutAWindowTheTicksComeFromATimer)
{
    EXPECT_TRUE(content().displayPoll.onTimer());
    const auto label = content().presetLabel.getText();
    auto* vibrato = processor->parameterTree.getParameter("vibrato");
    vibrato->setValueNotifyingHost(vibrato->getValue() < 0.5f ? 0.9f : 0.1f);
    EXPECT_TRUE(pumpUntil([&] { return content().presetLabel.getText() == label + " *"; }));
}

// Frames at a steady rate with a little jitter (a tenth of their interval either way): how many ticks a
// second, and the longest wait between two.
struct TickRun
{
    double perSecond, shortestGapMs, longestGapMs;
};
TickRun runFrames(double framesPerSecond, double seconds)
{
    int ticks = 0;
    double last = -1.0, shortest = 1.0e9, longest = 0.0;
    juce::Component owner;
    gui::DisplayPoll poll(owner, {});
    juce::Random random(7);
    const double interval = 1000.0 / framesPerSecond;
    for (double t = 0.0; t < seconds * 1000.0; t += interval)
    {
        const double now = t + (random.nextDouble() - 0.5) * 0.2 * interval;
        if (!poll.frame(now)) continue;
        if (last >= 0.0) shortest = std::min(shortest, now - last), longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    }
    return {ticks / seconds, shortest, longest};
}

// A tick comes with the frame it is due at (at most a quarter of a tick early), or at worst one frame
// later; below 30 frames a second every frame ticks.
TEST(DisplayPoll, TicksThirtyTimesASecondAtAnyFrameRateAboveIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const double fps : {240.0, 144.0, 100.0, 75.0, 60.0, 59.94, 30.0, 24.0})
    {
        SCOPED_TRACE(fps);
        const double interval = 1000.0 / fps;
        const auto run = runFrames(fps, 20.0);
        EXPECT_NEAR(run.perSecond, std::min(fps, 30.0), 0.2);
        const double tick = gui::DisplayPoll::tickMs;
        EXPECT_GE(run.shortestGapMs, (fps > 30.0 ? 0.75 * tick : interval) - 0.2 * interval);
        EXPECT_LE(run.longestGapMs, (fps > 30.0 ? tick + interval : interval) + 0.2 * interval);
    }
}

TEST(DisplayPoll, AfterAPauseTheFirstFrameTicksAndTheRateResumes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component owner;
    int ticks = 0;
    gui::DisplayPoll poll(owner, [&] { ++ticks; });
    EXPECT_TRUE(poll.frame(0.0)); // the very first frame
    EXPECT_FALSE(poll.frame(16.7));
    EXPECT_TRUE(poll.frame(5000.0)); // no frames for five seconds (hidden): no burst of ticks after it
    EXPECT_FALSE(poll.frame(5016.7));
    EXPECT_TRUE(poll.frame(5033.3));
    EXPECT_EQ(ticks, 3);
}

} // namespace
} // namespace ostria
