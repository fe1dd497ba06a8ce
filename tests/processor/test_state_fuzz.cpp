/*
 * Throws thousands of damaged state blobs at the processor's restoreState and checks that it never
 * leaves the processor broken. Each blob is either one of a fixed list of hand-made cases, tried
 * first, or one built by mutateBlob from a real saved state. After every restore the UI scale must
 * stay in range, and every sixteenth round every parameter must be finite. At the end the valid
 * state is loaded again and must bring back every value, the scale, the preset and its dirty flag.
 */
#include "../presets/Mutator.h"
#include "../presets/ProcessorFixture.h"

#include <cmath>

namespace ostria
{
namespace
{
using testing::Mutator;
using StateFuzz = testing::ProcessorFixture;

// Builds the eight-byte prefix: the four-byte tag, then the stored length as four bytes, low byte
// first, so 0x01020304 becomes 04 03 02 01.
std::string header(uint32_t storedLength)
{
    std::string out = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((storedLength >> shift) & 0xFF));
    return out;
}

std::string wrapText(const std::string& text)
{
    // The stored length counts the trailing zero byte as well, so "ab" is stored as 3.
    return header(uint32_t(text.size() + 1)) + text + '\0';
}

const std::vector<std::string> kXmlPieces{"<",
                                          ">",
                                          "/>",
                                          "</",
                                          "<a>",
                                          "</a>",
                                          "<PARAM id=\"volume\" value=\"1\"/>",
                                          "<?x?>",
                                          "<?"
                                          "?>",
                                          "<!--",
                                          "-->",
                                          "<![CDATA[",
                                          "]]>",
                                          "<!DOCTYPE a [<!ENTITY x \"&x;\">]>",
                                          "&",
                                          "&x;",
                                          "&#x",
                                          "&#",
                                          "&#99999999;",
                                          "&#xFFFFFFFF;",
                                          "&amp;",
                                          "\"",
                                          "'",
                                          "=",
                                          "\xFF",
                                          "\xC3",
                                          "\xE2\x82",
                                          std::string(1, '\0'),
                                          " uiScale=\"nan\"",
                                          " value=\"1e99999999999\"",
                                          " value=\"-99999999999999999999\"",
                                          " value=\"inf\"",
                                          " id=\"players\"",
                                          "base64:value=\"AAAA\""};

std::string stateText(const juce::MemoryBlock& blob)
{
    const auto* bytes = static_cast<const char*>(blob.getData());
    // Drops the eight header bytes in front and the one trailing zero byte, which is why 9 is
    // taken from the size; the blob must hold at least 9 bytes.
    return std::string(bytes + 8, blob.getSize() - 9);
}

struct Seeds
{
    std::string blob, text;
    // Holds text nested 10, 255, 256, 257, 1000 and 60000 levels deep.
    std::vector<std::string> deep; // nesting around and far beyond the limit, built once
};

std::string mutateBlob(Mutator& m, const Seeds& seeds)
{
    // Cases 0 to 5 each get one value in nine; the default takes the remaining three, so a third
    // of the blobs are valid text with XML pieces spliced in.
    switch (m.next() % 9)
    {
    case 0:
        return m.randomBytes(300);
    case 1:
        // A random stored length in front of random bytes, so the length almost never matches what
        // follows.
        return header(m.next()) + m.randomBytes(300);
    case 2:
        return m.truncate(seeds.blob);
    case 3:
        return m.flipBits(seeds.blob, 1 + int(m.below(8)));
    case 4:
    {
        // A valid header around text cut anywhere, with a stored length that may not match.
        const auto text = m.truncate(seeds.text);
        return header((m.next() & 1) != 0 ? uint32_t(text.size()) : m.next()) + text;
    }
    case 5:
        // Returns a deep-nesting seed unchanged, picked at random.
        return seeds.deep[m.below(seeds.deep.size())];
    default:
    {
        auto text = seeds.text;
        // Splices one to three pieces into the text, each splice working on the result of the one
        // before.
        for (int i = 1 + int(m.below(3)); i > 0; --i)
            text = m.splice(text, kXmlPieces);
        return wrapText(text);
    }
    }
}

TEST_F(StateFuzz, SurvivesRandomAndMutatedBlobs)
{
    // A preset with one parameter changed and a scale other than the default, so the final check
    // can tell a real restore from one that resets.
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Carnatic Keyboard"));
    set("volume", -7.5f);
    processor->uiScale = 1.3f;
    const auto validBlock = saveState();
    const auto expected = allValues();
    Mutator m(0xA11CE);
    Seeds seeds;
    seeds.blob.assign(static_cast<const char*>(validBlock.getData()), validBlock.getSize());
    seeds.text = stateText(validBlock);
    // Opening tags come first and closing tags after them, so each seed is one chain nested depth
    // levels deep.
    for (size_t depth : {10, 255, 256, 257, 1000, 60000})
        seeds.deep.push_back(
            wrapText(m.repeat("<QuillmereViolin>", depth) + m.repeat("</QuillmereViolin>", depth)));
    const auto& validText = seeds.text;

    // The known faults of the framework's parser, wrapped as states.
    const std::vector<std::string> known{wrapText(std::string("<T>\xFF", 4)),
                                         wrapText("<A><?"
                                                  "?>*"),
                                         wrapText("<A><?x?>b</A>"),
                                         wrapText("<A>&#x"),
                                         header(0x7FFFFFFF) + "<QuillmereViolin>&#x",
                                         header(0xFFFFFFFF) + validText,
                                         std::string(8, '\0')};

    int restores = 0;
    for (int i = 0; i < 12000; ++i)
    {
        // The first known.size() rounds replay the fixed cases in order, and every round after
        // that takes a fresh mutation.
        const auto blob = i < int(known.size()) ? known[size_t(i)] : mutateBlob(m, seeds);
        if (processor->restoreState(blob.data(), int(blob.size()))) ++restores;
        const float scale = processor->uiScale;
        // Checked after every restore, whether it succeeded or failed, so a rejected blob must not
        // disturb the scale either.
        ASSERT_TRUE(scale >= 0.75f && scale <= 2.0f) << i;
        if (i % 16 == 0)
        {
            for (const auto& [id, value] : allValues())
                ASSERT_TRUE(std::isfinite(value)) << id << " at " << i;
        }
    }
    // Enough mutations stay readable to exercise the restore beyond the checks.
    EXPECT_GT(restores, 1000);

    // Loads through setStateInformation rather than restoreState, so the final checks cover the
    // host's entry point after the fuzzing.
    processor->setStateInformation(validBlock.getData(), int(validBlock.getSize()));
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(get(id.c_str()), value, 1e-4) << id;
    EXPECT_EQ(processor->uiScale, 1.3f);
    EXPECT_EQ(processor->currentPresetId, "factory/Carnatic Keyboard");
    // The volume was changed after the preset was applied, so the restored state must keep the
    // preset marked as changed.
    EXPECT_TRUE(processor->presetDirty);
}
} // namespace
} // namespace ostria
