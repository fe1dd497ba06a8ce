// The parameter table places every parameter that changes the sound on the face, once: the editor's
// large knobs, its header knob and its settings page are built from these places.
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <utility>

namespace ostria
{
namespace
{

TEST(FaceParameters, EverySoundParameterHasOnePlaceAndEachAreaCountsItsSlotsFromZero)
{
    const std::pair<FacePlace, int> areas[] = {{FacePlace::mainKnob, 0},    {FacePlace::header, 0},
                                               {FacePlace::bowingPanel, 0}, {FacePlace::settings, 0},
                                               {FacePlace::settings, 1},    {FacePlace::settings, 2}};
    size_t shown = 0;
    for (const auto& [place, section] : areas)
    {
        const auto found = parametersAt(place, section);
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i]->face.slot, int(i)) << found[i]->id << ": a gap or two on one slot";
        shown += found.size();
    }
    size_t placed = 0;
    for (const auto& def : kParameters)
    {
        if (def.toSnapshot != nullptr)
        {
            EXPECT_NE(def.face.place, FacePlace::none) << def.id << " has no place";
        }
        placed += def.face.place != FacePlace::none ? 1 : 0;
    }
    EXPECT_EQ(shown, placed) << "a parameter placed outside the areas the face shows";

    const auto knobs = parametersAt(FacePlace::mainKnob);
    ASSERT_EQ(knobs.size(), 4u);
    for (const auto* def : knobs)
        for (const char* words :
             {def->face.caption, def->face.leftLabel, def->face.rightLabel, def->face.hint})
            EXPECT_TRUE(words != nullptr && *words != 0) << def->id;
}

TEST(FaceParameters, OnlyTheWheelsArePerformanceControls)
{
    const std::pair<const char*, bool> cases[] = {
        {"mod_wheel", true},   {"pitch_bend", true}, {"volume", false}, {"bow_control", false},
        {"mod_wheel ", false}, {"", false},          {"unknown", false}};
    for (const auto& [id, performance] : cases)
        EXPECT_EQ(isPerformanceControl(id), performance) << '"' << id << '"';
}

} // namespace
} // namespace ostria
