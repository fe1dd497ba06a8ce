#include "OstriaViolinProcessor.h"

#include <gtest/gtest.h>

namespace ostria
{
namespace
{
TEST(Processor, ReportsItsIdentity)
{
    juce::ScopedJuceInitialiser_GUI init;
    OstriaViolinProcessor p(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-none"));
    EXPECT_EQ(p.getName(), "Quillmere Violin");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 4.0);
}
} // namespace
} // namespace ostria
