#include "DisplayPoll.h"

#include <algorithm>

namespace ostria::gui
{
namespace
{
// A frame this close before a tick is due takes it: at 60 frames a second every second frame ticks,
// although the frames' times jitter around the tick grid.
constexpr double earlyMs = DisplayPoll::tickMs / 4.0;
} // namespace

DisplayPoll::DisplayPoll(juce::Component& c, std::function<void()> tick)
    : owner(c), onTick(std::move(tick)),
      frames(&c, [this] { frame(juce::Time::getMillisecondCounterHiRes()); })
{
    owner.addComponentListener(this);
    followWindow();
}

DisplayPoll::~DisplayPoll()
{
    stopTimer();
    owner.removeComponentListener(this);
}

void DisplayPoll::followWindow()
{
    if (owner.getPeer() != nullptr)
        stopTimer();
    else if (!isTimerRunning())
        startTimerHz(30);
}

void DisplayPoll::timerCallback()
{
    if (onTick) onTick();
}

bool DisplayPoll::frame(double nowMs)
{
    if (started && nowMs < nextTickMs - earlyMs) return false;
    // The due time advances by whole ticks, so the rate stays 30 a second on average, but never falls
    // more than half the early margin behind the frames: at a display a little slower than 60 Hz the
    // ticks keep to every second frame instead of slipping by one now and then; after a pause (no frames
    // while hidden, or frames slower than the ticks) it starts again from now.
    nextTickMs = started ? std::max(nextTickMs + tickMs, nowMs + tickMs - earlyMs / 2.0) : nowMs + tickMs;
    started = true;
    if (onTick) onTick();
    return true;
}

} // namespace ostria::gui
