/*
 * Fuzzes preset parsing with a fixed-seed Mutator, so every run replays the same inputs. The first
 * test mutates a small seed preset or a slice of the factory resource 20000 times, runs
 * parseJsonBytes and parsePreset, and checks that any preset accepted has a name and no NaN value.
 * The second test writes 300 mutated files plus one of extreme numbers into the fixture's folder
 * and rebuilds the processor so it reads them. It then applies every user preset and checks that
 * all parameters stay finite and that out-of-range values end up at a range end.
 */
#include "InputGuards.h"
#include "Mutator.h"
#include "OstriaData.h"
#include "ProcessorFixture.h"

#include <cmath>

namespace ostria
{
namespace
{
using testing::Mutator;

// Mixes integer, fraction, negative and boolean values, so mutations reach each number path.
const std::string kValidPreset = R"({
  "name": "Fuzz Seed", "category": "Fiddle", "description": "A seed for mutations.",
  "tags": ["warm", "experimental"],
  "params": {"glide": 116, "grit": 0.4, "tone": -0.7, "balance": true, "string": 3, "a4": 440.5}
})";

// Pieces that break structure: brackets, quotes, escapes, lone minus signs, partial exponents,
// invalid bytes, a zero byte, overflowing numbers, and a byte order mark.
const std::vector<std::string> kJsonPieces{"{",
                                           "}",
                                           "[",
                                           "]",
                                           ",",
                                           ":",
                                           "\"",
                                           "'",
                                           "\\",
                                           "\\u",
                                           "\\ud83d",
                                           "-",
                                           "- ",
                                           "-x",
                                           "1e",
                                           "e-",
                                           ".",
                                           "0",
                                           "true",
                                           "null",
                                           "\xFF",
                                           "\xC3",
                                           "\xE2\x82",
                                           std::string(1, '\0'),
                                           "99999999999999999999999",
                                           "1e99999999999",
                                           "-1e308",
                                           "1e-400",
                                           "NaN",
                                           "Infinity",
                                           "\"params\": ",
                                           "\"name\": \"x\"",
                                           "\"category\": \"RAGA\"",
                                           "\xEF\xBB\xBF"};

// Nesting around and far beyond the limit, built once.
const std::vector<std::string>& deepJson()
{
    // The function-local static is built on first use and reused. The 60000-deep texts alone are
    // about 300 KB.
    static const std::vector<std::string> texts = []
    {
        std::vector<std::string> out;
        Mutator m(1);
        for (size_t depth : {10, 255, 256, 257, 1000, 60000})
        {
            out.push_back(m.repeat("[", depth) + "1" + m.repeat("]", depth));
            out.push_back(m.repeat("{\"a\":", depth) + "1" + m.repeat("}", depth));
        }
        return out;
    }();
    return texts;
}

std::string mutateJson(Mutator& m, const std::string& seed)
{
    // Cases 0 to 4 each take one draw in eight. The other three values all splice, so 3/8 of the
    // texts are spliced.
    switch (m.next() % 8)
    {
    case 0:
        return m.randomBytes(200);
    case 1:
        return m.truncate(seed);
    case 2:
        return m.flipBits(seed, 1 + int(m.below(8)));
    case 3:
        return deepJson()[m.below(deepJson().size())];
    case 4:
        // Gives one to 40 nines. From 19 digits on, the number exceeds the signed 64-bit range.
        return "[" + m.repeat("9", 1 + m.below(40)) + "]";
    default:
    {
        auto s = seed;
        for (int i = 1 + int(m.below(4)); i > 0; --i)
            s = m.splice(s, kJsonPieces);
        return s;
    }
    }
}

TEST(PresetFuzz, ParsingSurvivesRandomAndMutatedText)
{
    Mutator m(0x5eed1234);
    const std::string factory(OstriaData::factory_json, size_t(OstriaData::factory_jsonSize));
    int parsed = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // Every fourth text starts from 2000 to 3999 bytes of the factory resource, so it is
        // usually cut mid-value.
        const auto text =
            mutateJson(m, (i % 4) == 0 ? factory.substr(0, 2000 + m.below(2000)) : kValidPreset);
        const auto value = parseJsonBytes(text);
        if (auto preset = parsePreset(value))
        {
            ++parsed;
            EXPECT_FALSE(preset->name.empty());
            for (const auto& [id, v] : preset->params)
                EXPECT_FALSE(std::isnan(v)) << id;
        }
    }
    // Enough mutations stay readable to exercise the parser beyond the checks.
    EXPECT_GT(parsed, 300);
    // The unmutated seed must still parse, so a low count above cannot come from a broken seed.
    EXPECT_TRUE(parsePreset(parseJsonBytes(kValidPreset)));
}

using PresetFileFuzz = testing::ProcessorFixture;

TEST_F(PresetFileFuzz, LoadingAndApplyingMutatedFilesKeepsParametersUsable)
{
    Mutator m(0xC0FFEE);
    for (int i = 0; i < 300; ++i)
        temp.write("f" + std::to_string(i) + ".violinpreset", mutateJson(m, kValidPreset));
    // Numbers at and beyond every range.
    temp.write("extremes.violinpreset", R"({"name": "Extremes", "category": "Room", "params": {
        "glide": 1e308, "tone": -1e308, "a4": -0.0, "players": 123456789012345678, "string": -123456789012345678,
        "volume": 1e-320, "room": 4.9e-324}})");
    // Rebuilding makes the processor read the files written after SetUp had already built it.
    build();

    const auto& users = processor->presetLibrary.userPresets;
    EXPECT_GT(users.size(), 5u);
    for (const auto& preset : users)
    {
        processor->applyPreset(preset);
        for (const auto& [id, value] : allValues())
            ASSERT_TRUE(std::isfinite(value)) << id << " after " << preset.name;
    }
    const auto* extremes = processor->presetLibrary.findPreset("user/Extremes");
    ASSERT_NE(extremes, nullptr);
    processor->applyPreset(*extremes);
    // Each extreme lands on a range end: glide 1e308 gives 600, tone -1e308 gives -1, a4 -0.0
    // gives 415, and the huge player and string counts give 8 and 0.
    EXPECT_EQ(get("glide"), 600.0f);
    EXPECT_EQ(get("tone"), -1.0f);
    EXPECT_EQ(get("a4"), 415.0f);
    EXPECT_EQ(get("players"), 8.0f);
    EXPECT_EQ(get("string"), 0.0f);
}
} // namespace
} // namespace ostria
