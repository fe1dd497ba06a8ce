#include "EngineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace ostria
{
namespace
{
using test::EngineRig;
namespace midi = test::midi;

// The walk the torture program makes over every value the engine carries from one sample to the next:
// after a varied performance it reaches every part, and every value is finite and not subnormal.
TEST(StateWalk, ReachesEveryPartAndFindsOnlyNormalValuesAfterPlaying)
{
    EngineRig rig(44100.0);
    rig.send(midi::noteOn(62, 100));
    rig.skip(0.3);
    rig.send(midi::pitchBend(3000));
    rig.send(midi::noteOn(69, 80, 2));
    rig.skip(0.3);
    rig.send(midi::noteOff(62));
    rig.send(midi::noteOff(69, 0, 2));
    rig.skip(0.5);

    std::map<std::string, long> seen;
    long bad = 0;
    rig.engine->visitState(
        [&](const char* part, const float* run, int n)
        {
            seen[part] += n;
            for (int i = 0; i < n; ++i)
                if (!std::isfinite(run[i]) || std::fpclassify(run[i]) == FP_SUBNORMAL) ++bad;
        });
    EXPECT_EQ(bad, 0);
    // clang-format off
    const char* const parts[] = {
        "string ring", "string filters", "friction contact", "helmholtz guide", "bow", "left hand", "vibrato",
        "player noise", "bridge mix", "body modes", "body feed", "body high-pass", "body direct path",
        "voicing shelf", "radiation modes", "radiation direct path", "wood modes", "wood low-pass",
        "reverb line", "decimator", "volume", "dc blocker", "softener", "infrasound high-pass", "tone shelves"};
    // clang-format on
    for (const char* part : parts)
        EXPECT_GT(seen[part], 0) << part;
    // Every ring of every string is walked: four of each string's eight hold a period of 110 Hz at the
    // engine rate.
    EXPECT_GT(seen["string ring"], 4L * 4 * long(88200.0 / 110.0));
}

} // namespace
} // namespace ostria
