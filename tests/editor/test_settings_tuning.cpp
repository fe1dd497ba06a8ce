// The settings page's tuning row: loading Scala files, refusals naming file and line, clearing.
#include "EditorContent.h"
#include "EditorLayout.h"
#include "OstriaViolinProcessor.h"
#include "SettingsPage.h"

#include <gtest/gtest.h>

namespace ostria
{
namespace
{
struct TuningRow : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    OstriaViolinProcessor processor{
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-tuning-row-no-presets")};
    SettingsPage page{processor};

    TuningRow()
    {
        folder.createDirectory();
        page.setBounds(0, 0, 1000, 664);
    }
    ~TuningRow() override { folder.deleteRecursively(); }

    juce::File write(const char* name, const juce::String& text)
    {
        auto f = folder.getChildFile(name);
        f.replaceWithText(text);
        return f;
    }
    // Small tuning files of each kind, named as the resources they stand for.
    juce::File resource(const juce::String& name)
    {
        const juce::String scale = "desc\n 7\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";
        const juce::String map = "12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
        return write(name.toRawUTF8(), name.endsWith(".kbm") ? map : scale);
    }
};

TEST_F(TuningRow, LoadsAScaleWithItsMappingAndClears)
{
    EXPECT_EQ(page.tuningNameText(), "Equal temperament");
    page.loadTuningFiles({resource("just-major-white-keys.kbm"), resource("just-major.scl")});
    EXPECT_EQ(page.tuningMessage, "");
    EXPECT_EQ(page.tuningNameText(), "just-major");
    EXPECT_FALSE(processor.tuning.saved().files.kbm.empty());

    page.clearTuningButton.onClick();
    EXPECT_FALSE(processor.tuning.saved().active);
    EXPECT_EQ(page.tuningNameText(), "Equal temperament");
}

TEST_F(TuningRow, RefusalsNameTheFileAndLineAndKeepTheTuning)
{
    page.loadTuningFiles({resource("edo-24.scl")});
    ASSERT_EQ(page.tuningNameText(), "edo-24");
    struct Case
    {
        juce::Array<juce::File> files;
        const char* message;
    };
    const Case cases[] = {
        {{write("bad.scl", "desc\n 2\n 100.0\n 3:2\n")},
         "bad.scl: line 4: \"3:2\" is not a ratio or a number of cents"},
        {{resource("just-major.scl"), write("bad.kbm", "0\n0\n127\n60\n69\n")},
         "bad.kbm: line 6: the reference frequency is missing"},
        {{resource("just-major-white-keys.kbm")}, "Choose one .scl file, and at most one .kbm with it"},
        {{resource("just-major.scl"), resource("shruti-22.scl")},
         "Choose one .scl file, and at most one .kbm with it"},
        {{folder.getChildFile("gone.scl")}, "Couldn't read gone.scl"},
    };
    for (const auto& c : cases)
    {
        page.loadTuningFiles(c.files);
        EXPECT_EQ(page.tuningMessage, c.message);
        EXPECT_EQ(page.tuningNameText(), "edo-24");
    }
    // A success clears the message.
    page.loadTuningFiles({resource("shruti-22.scl")});
    EXPECT_EQ(page.tuningMessage, "");
    EXPECT_EQ(page.tuningNameText(), "shruti-22");
}

TEST_F(TuningRow, TheRowSitsUnderTheSecondColumnClearOfTheNoticeAndTheFooter)
{
    // In the second column: the third ends with the output selector in the standalone, and the page
    // (404 high in the editor) has no room below it.
    page.setSize(layout::settingsPage.getWidth(), layout::settingsPage.getHeight());
    const auto area = page.tuningArea();
    EXPECT_EQ(area.getX(), 346);
    for (size_t n = 0; n < page.rows.size(); ++n)
    {
        if (page.rows[n]->section == 1)
        {
            EXPECT_GE(area.getY(), page.rowArea(n).getBottom()) << n;
        }
    }
    // The other-copy notice shows over the page's second column, below its rows, in content coordinates.
    const int noticeTop = layout::copyWarningOnSettingsPage.getY() - layout::settingsPage.getY();
    for (auto* button : {&page.loadTuningButton, &page.clearTuningButton})
    {
        EXPECT_TRUE(area.contains(button->getBounds()));
        EXPECT_LE(button->getBottom(), noticeTop);
    }
    EXPECT_FALSE(page.loadTuningButton.getBounds().intersects(page.clearTuningButton.getBounds()));
    EXPECT_LE(area.getBottom(), page.getHeight() - 20);
}
// "Load..." opens on the first installed tunings folder that exists; a plain file of that name, or
// none at all, leads on to the next and finally to the home folder.
TEST(TuningChooserFolder, OpensOnTheFirstInstalledFolderThatExistsElseHome)
{
    juce::TemporaryFile holder;
    const auto root = holder.getFile();
    const auto home = root.getChildFile("home");
    const juce::Array<juce::File> installed{root.getChildFile("package"), root.getChildFile("system"),
                                            root.getChildFile("user")};
    struct Case
    {
        const char* folders; // per installed place: 'd' a folder, 'f' a plain file, '-' nothing
        int expected;        // index into installed, -1 for home
    };
    const Case cases[] = {{"---", -1}, {"--d", 2}, {"-dd", 1}, {"ddd", 0}, {"f-d", 2}, {"fff", -1}};
    for (const auto& c : cases)
    {
        root.deleteRecursively();
        home.createDirectory();
        for (int i = 0; i < 3; ++i)
        {
            if (c.folders[i] == 'd') installed[i].createDirectory();
            if (c.folders[i] == 'f') installed[i].replaceWithText("not a folder");
        }
        const auto expected = c.expected < 0 ? home : installed[c.expected];
        EXPECT_EQ(SettingsPage::tuningChooserFolder(installed, home), expected) << c.folders;
    }
    root.deleteRecursively();
}

// The places scripts/package and scripts/install put the example tunings.
TEST(TuningChooserFolder, LooksWhereThePackageAndTheInstallsPutTheTunings)
{
    const juce::File home("/home/player");
    const auto places = [&](const char* dataHome)
    {
        juce::StringArray paths;
        for (const auto& f : SettingsPage::installedTuningFolders(home, dataHome))
            paths.add(f.getFullPathName());
        return paths.joinIntoString(" ");
    };
    const juce::String system =
        "/usr/share/quillmere-violin/tunings /usr/local/share/quillmere-violin/tunings ";
    EXPECT_EQ(places(""), system + "/home/player/.local/share/quillmere-violin/tunings");
    EXPECT_EQ(places("/data/player"), system + "/data/player/quillmere-violin/tunings");
    // A relative $XDG_DATA_HOME is invalid and ignored, as scripts/install ignores it; "~" is no
    // absolute path to the desktop either (the framework's own test would take it).
    EXPECT_EQ(places("data"), system + "/home/player/.local/share/quillmere-violin/tunings");
    EXPECT_EQ(places("~/data"), system + "/home/player/.local/share/quillmere-violin/tunings");
}

} // namespace
} // namespace ostria
