/*
 * Checks how the copy search finds another installed bundle of the same plug-in, what version it
 * reads from that bundle, and the notice text built from the result. Each test builds a set of
 * fake plug-in folders in a fresh scratch tree. It places a running bundle and possibly a second
 * bundle, then calls findOtherCopy with the folder sets that folders() returns. The fixture
 * creates the folders before each test and deletes the whole tree afterwards, so nothing carries
 * over between tests.
 */
#include "CopyCheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace ostria
{
namespace
{

// A pair of plug-in folders (system-wide and the user's) for each format, under a scratch folder.
struct FolderPair : ::testing::Test
{
    // The process id plus getNonexistentChildFile give a name no other folder has yet, so test
    // runs never share or clobber one another's scratch tree.
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("qv-copy-check-" + juce::String(int(getpid())), "", false);
    juce::File systemVst3 = root.getChildFile("usr/lib/vst3"), userVst3 = root.getChildFile("home/.vst3");
    juce::File systemLv2 = root.getChildFile("usr/lib/lv2"), userLv2 = root.getChildFile("home/.lv2");

    FolderPair()
    {
        // createDirectory also makes the missing parents, so one call per folder builds the whole
        // usr/ and home/ layout under root.
        for (auto* f : {&systemVst3, &userVst3, &systemLv2, &userLv2})
            f->createDirectory();
    }
    ~FolderPair() override { root.deleteRecursively(); }

    std::vector<PluginFolderSet> folders() const
    {
        // Each format pairs its system-wide folder with the user's, so a bundle in either one can
        // be looked for from the other.
        return {{"vst3", {systemVst3, userVst3}}, {"lv2", {systemLv2, userLv2}}};
    }

    // A VST3 bundle as JUCE lays it out; returns its shared object.
    static juce::File makeVst3(const juce::File& folder, const juce::String& moduleInfo = {})
    {
        auto bundle = folder.getChildFile("Quillmere Violin.vst3");
        auto so = bundle.getChildFile("Contents/x86_64-linux/Quillmere Violin.so");
        // File::create makes the Contents/x86_64-linux parents too, so the empty shared object
        // alone gives the bundle its layout.
        so.create();
        // With no text given, the bundle has no moduleinfo.json at all, which leaves nothing to
        // read a version from.
        if (moduleInfo.isNotEmpty())
        {
            auto file = bundle.getChildFile("Contents/Resources/moduleinfo.json");
            // The Resources folder does not exist yet, so it is made before the JSON is written
            // into it.
            file.getParentDirectory().createDirectory();
            file.replaceWithText(moduleInfo);
        }
        return so;
    }
    static juce::File makeLv2(const juce::File& folder, const juce::String& dspTtl = {})
    {
        auto bundle = folder.getChildFile("Quillmere Violin.lv2");
        auto so = bundle.getChildFile("Quillmere Violin.so");
        so.create();
        bundle.getChildFile("manifest.ttl")
            .replaceWithText("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
        // The version, when given, lives in dsp.ttl as a doap:revision; a bundle without it has
        // only the manifest.
        if (dspTtl.isNotEmpty()) bundle.getChildFile("dsp.ttl").replaceWithText(dspTtl);
        return so;
    }
};

TEST_F(FolderPair, FindsTheCopyInTheUsersFolderAndItsVersion)
{
    const auto running = makeVst3(systemVst3);
    // The spaces around 0.9.2 are there to show that the version read back is trimmed.
    makeVst3(userVst3, R"({ "Name": "Quillmere Violin", "Version": " 0.9.2 " })");

    const auto copy = findOtherCopy(running, folders());
    ASSERT_TRUE(copy.found);
    EXPECT_EQ(copy.path, userVst3.getChildFile("Quillmere Violin.vst3").getFullPathName());
    EXPECT_EQ(copy.version, "0.9.2");
    // The running copy's own version, 1.0.0, also appears in the notice, after the folder that
    // holds the other copy.
    EXPECT_EQ(otherCopyMessage(copy), "Another copy of the violin (0.9.2) is installed in " +
                                          userVst3.getFullPathName() +
                                          ". Your music software may load it instead of this one (1.0.0).");
}

TEST_F(FolderPair, FindsTheSystemCopyWhenRunningFromTheUsersFolder)
{
    const auto running = makeLv2(userLv2);
    // The revision string has spaces on both sides and sits inside a doap:release block, and only
    // "1.0.0" must come back.
    makeLv2(systemLv2,
            "<urn:x>\n\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \" 1.0.0 \" ;\n\t] .\n");

    const auto copy = findOtherCopy(running, folders());
    ASSERT_TRUE(copy.found);
    EXPECT_EQ(copy.path, systemLv2.getChildFile("Quillmere Violin.lv2").getFullPathName());
    EXPECT_EQ(copy.version, "1.0.0");
}

TEST_F(FolderPair, NothingWhenThereIsNoOtherCopy)
{
    EXPECT_FALSE(findOtherCopy(makeVst3(systemVst3), folders()).found);
    // Another format's bundle of the same product is no copy of this one.
    EXPECT_FALSE(findOtherCopy(makeLv2(systemLv2), folders()).found);
}

TEST_F(FolderPair, ALinkToTheRunningBundleIsNoOtherCopy)
{
    const auto running = makeVst3(systemVst3);
    ASSERT_TRUE(systemVst3.getChildFile("Quillmere Violin.vst3")
                    .createSymbolicLink(userVst3.getChildFile("Quillmere Violin.vst3"), false));
    EXPECT_FALSE(findOtherCopy(running, folders()).found);

    // The same when the whole user folder is a link to the system one.
    userVst3.getChildFile("Quillmere Violin.vst3").deleteFile();
    userVst3.deleteRecursively();
    ASSERT_TRUE(systemVst3.createSymbolicLink(userVst3, false));
    EXPECT_FALSE(findOtherCopy(running, folders()).found);
}

TEST_F(FolderPair, AProgramOutsideABundleLooksNowhere)
{
    makeVst3(userVst3);
    auto loose = root.getChildFile("bin/Quillmere Violin");
    loose.create();
    EXPECT_FALSE(findOtherCopy(loose, folders()).found);
    // A file not inside any .vst3 or .lv2 bundle has no enclosing bundle, so the search has
    // nowhere to start.
    EXPECT_EQ(enclosingPluginBundle(loose), juce::File());
}

TEST_F(FolderPair, AnUnreadableVersionLeavesTheNoticeWithoutOne)
{
    const auto running = makeVst3(systemVst3);
    // Broken JSON still counts as a copy; only the version is lost.
    makeVst3(userVst3, "{ this is not json");

    const auto copy = findOtherCopy(running, folders());
    ASSERT_TRUE(copy.found);
    EXPECT_EQ(copy.version, "");
    // With an empty version, the notice leaves out the version in brackets that the first test
    // shows.
    EXPECT_TRUE(otherCopyMessage(copy).startsWith("Another copy of the violin is installed in "));
}

} // namespace
} // namespace ostria
