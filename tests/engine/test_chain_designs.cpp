#include "EngineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace ostria
{
namespace
{
using test::EngineRig;
namespace midi = test::midi;

template <typename T, size_t N> bool sameBits(const T (&a)[N], const T (&b)[N])
{
    return std::memcmp(a, b, sizeof(a)) == 0;
}

// What a body designed in place for this voicing holds, against the engine's.
::testing::AssertionResult bodyIsDesignFor(const BodyModes& in, int voicing, double engineRate)
{
    VoicingTable table;
    table.load(voicing);
    BodyModes want;
    want.build(BodyModes::kSeed, engineRate, 0.0f, table);
    if (!sameBits(in.modes.b, want.modes.b) || !sameBits(in.modes.a1, want.modes.a1) ||
        !sameBits(in.modes.a2, want.modes.a2) || !sameBits(in.feedGain, want.feedGain) ||
        !sameBits(in.leftGain, want.leftGain) || !sameBits(in.rightGain, want.rightGain) ||
        in.directPole != want.directPole)
        return ::testing::AssertionFailure() << "the body is not the design of voicing " << voicing;
    for (int k = 0; k < BodyModes::kModes; ++k)
        if (in.modes.y1[k] != 0.0f || in.modes.y2[k] != 0.0f)
            return ::testing::AssertionFailure() << "a new body starts with mode " << k << " ringing";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult radiationIsDesignFor(const RadiationBank& in, int voicing, double hostRate)
{
    VoicingTable table;
    table.load(voicing);
    auto want = std::make_unique<RadiationBank>(); // large: its design scratch lives inside
    want->build(BodyModes::kSeed ^ RadiationBank::kSeedXor, hostRate, table);
    if (in.count != want->count || !sameBits(in.modes.b, want->modes.b) ||
        !sameBits(in.modes.a1, want->modes.a1) || !sameBits(in.modes.a2, want->modes.a2) ||
        !sameBits(in.hpPole, want->hpPole) || !sameBits(in.hpGain, want->hpGain) ||
        !sameBits(in.directMix, want->directMix))
        return ::testing::AssertionFailure() << "the radiation is not the design of voicing " << voicing;
    for (int k = 0; k < RadiationBank::kMaxModes; ++k)
        if (in.modes.y1[k] != 0.0f || in.modes.y2[k] != 0.0f)
            return ::testing::AssertionFailure() << "a new radiation starts with mode " << k << " ringing";
    return ::testing::AssertionSuccess();
}

// A "Strings" change while a note sounds installs that voicing's body and radiation, designed when the
// engine was made: the audio thread copies them and designs nothing itself.
TEST(ChainDesigns, AVoicingChangeWhilePlayingInstallsThatVoicingsDesign)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE("host rate " + std::to_string(int(rate)));
        EngineRig rig(rate);
        rig.send(midi::noteOn(69, 100));
        rig.skip(0.05);
        ViolinEngine& engine = *rig.engine;
        const int handOversBefore = engine.getDesignHandOvers();
        // Each step: the voicing asked for and the design it must read (outside the three: the nearest).
        const struct
        {
            int asked, design;
        } steps[] = {{1, 1}, {2, 2}, {0, 0}, {2, 2}, {1, 1}, {7, 2}, {-3, 0}, {1, 1}};
        EngineParams p = test::startupParams();
        for (const auto& s : steps)
        {
            p.stringsVoicing = s.asked;
            engine.applyParams(p);
            EXPECT_TRUE(bodyIsDesignFor(engine.getBody(), s.design, engine.getEngineRate()))
                << "asked " << s.asked;
            EXPECT_TRUE(radiationIsDesignFor(engine.getRadiation(), s.design, rate)) << "asked " << s.asked;
            const auto out = rig.render(0.01);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v));
        }
        EXPECT_EQ(engine.getDesignsInPlace(), 0);
        EXPECT_EQ(engine.getDesignHandOvers() - handOversBefore, 2 * int(std::size(steps)));
    }
}

// Only a body mode feedback the processor never sends makes the engine design a body itself.
TEST(ChainDesigns, AnotherBodyModeFeedbackIsDesignedInPlace)
{
    EngineRig rig(48000.0);
    EXPECT_EQ(rig.engine->getDesignsInPlace(), 0);
    EngineParams p = test::startupParams();
    p.bodyModeFeedback = 0.5f;
    rig.apply(p);
    EXPECT_EQ(rig.engine->getDesignsInPlace(), 1);
    EXPECT_FLOAT_EQ(rig.engine->getBody().feedGain[2], 0.9f);
    p.bodyModeFeedback = 0.0f;
    rig.apply(p);
    EXPECT_EQ(rig.engine->getDesignsInPlace(), 1);
    EXPECT_TRUE(bodyIsDesignFor(rig.engine->getBody(), 0, rig.engine->getEngineRate()));
}

} // namespace
} // namespace ostria
