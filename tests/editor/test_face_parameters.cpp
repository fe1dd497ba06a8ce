// The parameter table places every parameter that changes the sound on the face, once: the editor's
// large knobs, its header knob and its settings page are built from these places.
#include "EditorFixture.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ostria
{
namespace
{

// Each area the face shows is walked section by section, and the slots of the rows parametersAt
// returns must read 0, 1, 2… in that order, with no gap and no two rows on one slot. The counts
// found are then summed and compared with the number of table rows that have any place. For
// example, a row placed in settings section 3 counts as placed, but no entry here asks for that
// section, so the two totals differ.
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
        // A row that has a toSnapshot function is taken as one that changes the sound, so it must
        // have a place. Rows without one may stay off the face.
        if (def.toSnapshot != nullptr)
        {
            EXPECT_NE(def.face.place, FacePlace::none) << def.id << " has no place";
        }
        placed += def.face.place != FacePlace::none ? 1 : 0;
    }
    EXPECT_EQ(shown, placed) << "a parameter placed outside the areas the face shows";

    // Exactly four main knobs are expected. Each needs a caption, both end labels and a hint that
    // are neither null nor empty, because the check reads the first character only after the null
    // test.
    const auto knobs = parametersAt(FacePlace::mainKnob);
    ASSERT_EQ(knobs.size(), 4u);
    for (const auto* def : knobs)
        for (const char* words :
             {def->face.caption, def->face.leftLabel, def->face.rightLabel, def->face.hint})
            EXPECT_TRUE(words != nullptr && *words != 0) << def->id;
}

TEST(FaceParameters, OnlyTheWheelsArePerformanceControls)
{
    // A trailing space, the empty string and an unknown id all belong here, so the match must be
    // exact: a prefix or partial match would wrongly call "mod_wheel " a wheel.
    const std::pair<const char*, bool> cases[] = {
        {"mod_wheel", true},   {"pitch_bend", true}, {"volume", false}, {"bow_control", false},
        {"mod_wheel ", false}, {"", false},          {"unknown", false}};
    for (const auto& [id, performance] : cases)
        EXPECT_EQ(isPerformanceControl(id), performance) << '"' << id << '"';
}

// The face as the player knows it, written out here rather than read from the table: a row placed in the
// wrong area, slot or column, or given another caption or tip, shows up as a difference.
TEST(FaceParameters, TheEditorShowsEachParameterWhereThePlayerKnowsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    editortest::ScopedScreen screen{{0, 0, 4000, 3000}};
    auto processor = editortest::makeProcessor();
    auto editor = std::make_unique<OstriaViolinEditor>(*processor);
    auto& content = editor->getContent();

    struct KnobFace
    {
        const char *id, *caption, *left, *right;
    };
    const KnobFace knobs[] = {{"contact", "COLOUR", "SWEET", "BRIGHT"},
                              {"vibrato", "VIBRATO", "STILL", "WIDE"},
                              {"glide", "GLIDE", "FINGERED", "SLIDE"},
                              {"reverb", "REVERB", "DRY", "WET"}};
    // The order of content.knobs must follow this list, so two knobs that swap slots fail on the
    // id check even though all four are present.
    ASSERT_EQ(content.knobs.size(), std::size(knobs));
    for (size_t i = 0; i < std::size(knobs); ++i)
    {
        auto& knob = *content.knobs[i];
        SCOPED_TRACE(knobs[i].id);
        EXPECT_EQ(knob.slider.getComponentID(), knobs[i].id);
        EXPECT_EQ(knob.caption, knobs[i].caption);
        EXPECT_EQ(knob.leftLabel, knobs[i].left);
        EXPECT_EQ(knob.rightLabel, knobs[i].right);
        EXPECT_TRUE(knob.slider.getTooltip().isNotEmpty());
    }
    ASSERT_EQ(content.headerKnobs.size(), 1u);
    EXPECT_EQ(content.headerKnobs[0]->slider.getComponentID(), "volume");
    EXPECT_EQ(content.headerKnobs[0]->caption, "MASTER");
    EXPECT_EQ(content.headerKnobs[0]->slider.getTooltip(), "Master volume");

    // Rows are grouped into columns by their section number and keep the order of
    // content.settingsPage.rows. Comparing the whole vectors catches a renamed row, a row in the
    // wrong column and a row in the wrong position. A section of 3 or more makes at() throw, which
    // fails the test instead of writing past the vector.
    const std::vector<std::vector<juce::String>> columns = {
        {"MIDI Mode", "String", "String Balance", "Velocity Curve", "Attack", "Release", "Bend Range",
         "MPE Bend"},
        {"Bow Grit", "Bow Weight", "Resonance", "Body", "Strings"},
        {"A4 Tuning", "Vibrato Rate", "Vibrato Delay", "Room Size", "Bass EQ", "Treble EQ"}};
    std::vector<std::vector<juce::String>> shown(columns.size());
    for (const auto& row : content.settingsPage.rows)
        shown.at(size_t(row->section)).push_back(row->label);
    EXPECT_EQ(shown, columns);

    EXPECT_EQ(content.bowingSlider.getTitle(), "Bowing");
    EXPECT_TRUE(content.bowingSlider.getTooltip().startsWith("How the bow behaves"));
    // getItemText counts from zero, so index 6 is the seventh and last of the seven sources.
    EXPECT_EQ(content.bowControlBox.getNumItems(), 7);
    EXPECT_EQ(content.bowControlBox.getItemText(6), "Mod Wheel Pressure");
    EXPECT_TRUE(content.bowControlBox.getTooltip().startsWith("What moves the bow"));
    const std::pair<juce::TextButton*, const char*> buttons[] = {{&content.arcoButton, "Arco"},
                                                                 {&content.pizzicatoButton, "Pizzicato"},
                                                                 {&content.harmonicsButton, "Harmonics"}};
    for (const auto& [button, text] : buttons)
    {
        EXPECT_EQ(button->getButtonText(), text);
        // Each tooltip must open with its button's own text and a colon, for example "Pizzicato:
        // ".
        EXPECT_TRUE(button->getTooltip().startsWith(juce::String(text) + ": ")) << text;
    }
    editortest::closeEditor(*processor, editor);
}

} // namespace
} // namespace ostria
