#include "EditorTestSupport.h"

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

} // namespace
} // namespace ostria::testing
