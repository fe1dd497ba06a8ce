/*
 * Checks how parsePreset turns a JSON value into an optional Preset and how presetId names a
 * preset. A table of cases covers several things: names are trimmed, category words match without
 * regard to case and "Raga" counts as Indian, and a blank name, a missing field, an untrimmed or
 * unknown category or a non-object document gives no preset at all. The other tests check which
 * tag and param entries survive, and the "factory/" or "user/" prefix that isUser selects.
 */
#include "Preset.h"

#include <gtest/gtest.h>

#include <optional>

namespace ostria
{
namespace
{
// Parses from UTF-8 so that non-ASCII names such as "Grüße" reach parsePreset byte for byte.
juce::var json(const char* text)
{
    return juce::JSON::parse(juce::String::fromUTF8(text));
}

// One table row; the category is compared only when the row expects a preset.
struct NameCase
{
    const char* json;
    std::optional<std::string> name; // nothing: no preset
    // Rows that expect no preset leave this default unused.
    PresetCategory category = PresetCategory::Classic;
};

class PresetNameAndCategory : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PresetNameAndCategory, ParsesOrSkips)
{
    const auto& c = GetParam();
    const auto preset = parsePreset(json(c.json));
    // A mismatch in presence ends the row, and the JSON text is printed so the failing row can be
    // found.
    ASSERT_EQ(preset.has_value(), c.name.has_value()) << c.json;
    if (!preset) return;
    EXPECT_EQ(preset->name, *c.name);
    EXPECT_EQ(preset->category, c.category);
    // parsePreset alone yields factory presets; only the caller marks a preset as the user's.
    EXPECT_FALSE(preset->isUser);
}

// For example, "  Soft Bow \t" is trimmed to "Soft Bow", "RAGA" and "raga" both give Indian, while
// "Classic " with its trailing space is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetNameAndCategory,
    ::testing::Values(
        NameCase{R"({"name": "  Soft Bow \t", "category": "Tone"})", "Soft Bow", PresetCategory::Tone},
        NameCase{R"({"name": "A", "category": "RAGA"})", "A", PresetCategory::Indian},
        NameCase{R"({"name": "A", "category": "raga"})", "A", PresetCategory::Indian},
        NameCase{R"({"name": "A", "category": "cHaRaCtEr"})", "A", PresetCategory::Character},
        NameCase{R"({"name": "A", "category": "Indian"})", "A", PresetCategory::Indian},
        NameCase{R"({"name": "A", "category": "FIDDLE"})", "A", PresetCategory::Fiddle},
        NameCase{R"({"name": "A", "category": "room"})", "A", PresetCategory::Room},
        NameCase{R"({"name": "Grüße", "category": "Classic"})", "Grüße", PresetCategory::Classic},
        // Category names are not trimmed.
        NameCase{R"({"name": "A", "category": "Classic "})", std::nullopt},
        NameCase{R"({"name": "A", "category": "Jazz"})", std::nullopt},
        NameCase{R"({"name": "A"})", std::nullopt},
        NameCase{R"({"name": "   ", "category": "Classic"})", std::nullopt},
        NameCase{R"({"name": "", "category": "Classic"})", std::nullopt},
        NameCase{R"({"category": "Classic"})", std::nullopt},
        NameCase{R"(["name", "A", "category", "Classic"])", std::nullopt},
        NameCase{R"("just text")", std::nullopt}));

// A void var, a number and a string are all refused rather than read as presets.
TEST(PresetParsing, NonObjectValuesGiveNoPreset)
{
    EXPECT_FALSE(parsePreset(juce::var()));
    EXPECT_FALSE(parsePreset(juce::var(3)));
    EXPECT_FALSE(parsePreset(juce::var("text")));
}

// Tags keep only strings, in order, so "warm" and "slow" survive. Params keep numbers and booleans
// (true as 1, false as 0), drop the string "3", null, arrays and objects, and keep keys such as
// "not_a_parameter" without checking them against the parameter list.
TEST(PresetParsing, KeepsTextTagsAndNumericOrBooleanParams)
{
    const auto preset = parsePreset(json(R"({
        "name": "Mixed", "category": "Classic", "description": "Two sentences. Here.",
        "tags": ["warm", 1, null, "slow", ["nested"], {"a": 1}],
        "params": {"glide": 5000, "string": 7, "balance": true, "articulation": false, "tone": -0.5,
                   "big": 12345678901, "volume": "3", "reverb": null, "room": [1], "grit": {"v": 1},
                   "not_a_parameter": 2}
    })"));
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->description, "Two sentences. Here.");
    EXPECT_EQ(preset->tags, (std::vector<std::string>{"warm", "slow"}));

    const std::map<std::string, float> expected{
        {"glide", 5000.0f}, {"string", 7.0f},        {"balance", 1.0f},        {"articulation", 0.0f},
        {"tone", -0.5f},    {"big", 12345678901.0f}, {"not_a_parameter", 2.0f}};
    EXPECT_EQ(preset->params, expected);
}

// Tags given as a string and params given as an array are dropped without refusing the preset; a
// missing description reads as empty.
TEST(PresetParsing, TagsAndParamsOfTheWrongKindAreIgnored)
{
    const auto preset =
        parsePreset(json(R"({"name": "A", "category": "Room", "tags": "warm", "params": [1, 2]})"));
    ASSERT_TRUE(preset);
    EXPECT_TRUE(preset->tags.empty());
    EXPECT_TRUE(preset->params.empty());
    EXPECT_TRUE(preset->description.empty());
}

// The id is the source prefix followed by the name, so the same name can exist once as a factory
// preset and once as a user preset.
TEST(PresetParsing, IdNamesTheSource)
{
    Preset preset;
    preset.name = "Concert";
    EXPECT_EQ(presetId(preset), "factory/Concert");
    preset.isUser = true;
    EXPECT_EQ(presetId(preset), "user/Concert");
}
} // namespace
} // namespace ostria
