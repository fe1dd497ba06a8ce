/*
 * Checks that assumeFrameRateWhereUnknown gives assumedFrameRateHz to displays whose reported rate
 * is missing, 0.0 or 0.3, and leaves 59.94 and 144.0 as reported. The test swaps the desktop's
 * display list for five made-up displays and puts the saved list back afterwards.
 */
#include "FrameRate.h"

#include <gtest/gtest.h>

namespace ostria::gui
{
namespace
{

TEST(FrameRate, OnlyADisplayWithoutARateTakesTheAssumedOne)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The desktop only hands out a const list, so it is cast to edit its displays in place.
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    const auto saved = displays.displays;
    displays.displays.clear();
    const std::optional<double> reported[] = {std::nullopt, 0.0, 0.3, 59.94, 144.0};
    for (const auto& rate : reported)
    {
        juce::Displays::Display d{};
        d.verticalFrequencyHz = rate;
        displays.displays.add(d);
    }
    assumeFrameRateWhereUnknown(displays);
    const double expected[] = {assumedFrameRateHz, assumedFrameRateHz, assumedFrameRateHz, 59.94, 144.0};
    ASSERT_EQ(displays.displays.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(displays.displays[i].verticalFrequencyHz.value_or(-1.0), expected[i]) << i;
    displays.displays = saved;
}

} // namespace
} // namespace ostria::gui
