#include "EditorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace ostria::testing
{
namespace
{

struct FacesTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};

TEST_F(FacesTest, LoadedOnceWhileHeldAndAgainAfterTheLastHolderLetGo)
{
    auto editorHolds = gui::Faces::shared();
    const std::weak_ptr<gui::Faces> first = editorHolds;
    const auto regular = editorHolds->typeface(1);
    {
        const auto font = gui::makeFont(1, 14.0f); // a font request reuses the loaded faces
        EXPECT_EQ(font.getTypefacePtr(), regular);
        EXPECT_EQ(gui::Faces::shared(), editorHolds);
    }
    editorHolds.reset();
    EXPECT_TRUE(first.expired()); // released with the last holder

    const auto again = gui::Faces::shared();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(first.expired());
    EXPECT_NE(again->typeface(1), nullptr);
}

TEST_F(FacesTest, FourInterWeightsFromTheEmbeddedFiles)
{
    struct Case
    {
        int face;
        const char* style;
    };
    const Case cases[] = {{0, "Light"}, {1, "Regular"}, {2, "Semi Bold"}, {3, "Bold"}};
    float lastWidth = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.face);
        const auto font = gui::makeFont(c.face, 20.0f);
        EXPECT_EQ(font.getTypefaceName(), "Inter");
        EXPECT_EQ(font.getTypefaceStyle().removeCharacters(" "), juce::String(c.style).removeCharacters(" "));
        EXPECT_FLOAT_EQ(font.getHeight(), 20.0f);
        // Heavier faces set the same word wider.
        const float width = font.getStringWidthFloat("VIBRATO");
        EXPECT_GT(width, lastWidth);
        lastWidth = width;
    }
}

TEST_F(FacesTest, TwoThreadsShareOneObject)
{
    // Each round both threads ask at once, hold what they got until both have it, then let go, so the
    // object is made and released again and again while the other thread may be asking.
    constexpr int rounds = 20;
    std::atomic<int> arrived{0}, left{0};
    const gui::Faces* got[2][rounds] = {};
    const auto worker = [&](int self)
    {
        for (int r = 0; r < rounds; ++r)
        {
            auto faces = gui::Faces::shared();
            got[self][r] = faces.get();
            EXPECT_NE(faces->typeface(2), nullptr);
            arrived.fetch_add(1);
            while (arrived.load() < 2 * (r + 1))
                std::this_thread::yield();
            faces.reset();
            left.fetch_add(1);
            while (left.load() < 2 * (r + 1))
                std::this_thread::yield();
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    for (int r = 0; r < rounds; ++r)
        EXPECT_EQ(got[0][r], got[1][r]) << r;
}

// The alpha of every pixel of one text drawn large in the Regular face.
std::vector<juce::uint8> inkOf(const juce::String& text)
{
    juce::Image image(juce::Image::ARGB, 160, 60, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(gui::makeFont(1, 40.0f));
        g.drawText(text, image.getBounds(), juce::Justification::centred, false);
    }
    std::vector<juce::uint8> alpha;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha.push_back(image.getPixelAt(x, y).getAlpha());
    return alpha;
}

int inked(const std::vector<juce::uint8>& alpha)
{
    return int(std::count_if(alpha.begin(), alpha.end(), [](juce::uint8 a) { return a > 64; }));
}

TEST_F(FacesTest, CharactersInterLacksComeFromASystemFontNotAsEmptyBoxes)
{
    // What Inter draws for a character that no font has: its box.
    const auto box = inkOf(juce::String::charToString(juce::juce_wchar(0x10fffd)));
    ASSERT_GT(inked(box), 0);
    const char* const names[] = {"\xe9\x9f\xb3\xe6\xa5\xbd", // two CJK characters
                                 "\xe2\x99\xaa"};            // a note sign
    for (const char* utf8 : names)
    {
        const auto text = juce::String::fromUTF8(utf8);
        SCOPED_TRACE(text);
        const auto ink = inkOf(text);
        EXPECT_GT(inked(ink), 20);
        EXPECT_NE(ink, box);
        EXPECT_NE(ink, inkOf(juce::String::repeatedString(
                           juce::String::charToString(juce::juce_wchar(0x10fffd)), text.length())));
    }
}

} // namespace
} // namespace ostria::testing
