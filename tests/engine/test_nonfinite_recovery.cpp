// The engine recovers by itself from a NaN that got into its state: once its settings are numbers
// again, a new note sounds.
#include "EngineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostria
{
namespace
{
using test::EngineRig;
namespace midi = test::midi;

// Names one float setting of EngineParams to be set to NaN; name labels the test instance and its
// failure message.
struct PoisonedField
{
    const char* name;
    // A pointer to member, so one test body can poison whichever listed field the parameter
    // selects.
    float EngineParams::*field;
};

// An empty fixture that exists only to carry the PoisonedField parameter.
class NonFiniteState : public testing::TestWithParam<PoisonedField>
{
};

TEST_P(NonFiniteState, ANewNoteSoundsOnceTheSettingsAreNumbersAgain)
{
    EngineRig rig(48000.0);
    EngineParams poisoned = test::startupParams();
    // Only the chosen field becomes NaN; every other setting keeps its start-up value.
    poisoned.*(GetParam().field) = std::numeric_limits<float>::quiet_NaN();
    rig.apply(poisoned);
    rig.send(midi::noteOn(69, 100));
    // While a setting is poisoned, every sample must be finite and strictly below full scale.
    for (float s : rig.render(0.3))
        ASSERT_TRUE(std::isfinite(s) && std::abs(s) < 1.0f);

    // Good settings come first, then a release and 0.5 s of rest, so the new note starts from
    // whatever state the NaN left behind.
    rig.apply(test::startupParams());
    rig.send(midi::noteOff(69));
    rig.skip(0.5);
    rig.send(midi::noteOn(69, 100));
    const auto out = rig.render(1.0);
    double sum = 0.0;
    // Only the second half of the 1 s render is measured, leaving out the attack; an RMS above
    // 0.01 means the new note sounds.
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        sum += double(out[i]) * out[i];
    EXPECT_GT(std::sqrt(sum / double(out.size() / 2)), 0.01) << GetParam().name << " left the engine silent";
}

// The name generator returns the field name, so each instance is labelled by the setting it
// poisons.
INSTANTIATE_TEST_SUITE_P(Engine, NonFiniteState,
                         testing::Values(PoisonedField{"bowWeight", &EngineParams::bowWeight},
                                         PoisonedField{"contact", &EngineParams::contact},
                                         PoisonedField{"vibratoDepth", &EngineParams::vibratoDepth},
                                         PoisonedField{"vibratoRateHz", &EngineParams::vibratoRateHz},
                                         PoisonedField{"resonance", &EngineParams::resonance},
                                         PoisonedField{"attack", &EngineParams::attack},
                                         PoisonedField{"volumeDb", &EngineParams::volumeDb},
                                         PoisonedField{"bendRange", &EngineParams::bendRange},
                                         PoisonedField{"bowingCleanness", &EngineParams::bowingCleanness}),
                         [](const testing::TestParamInfo<PoisonedField>& field)
                         { return std::string(field.param.name); });

} // namespace
} // namespace ostria
