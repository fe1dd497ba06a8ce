/*
 * Tests the helpers for standalone state files. proposedStateFile picks where a save dialog should
 * start from the last file used. withStateExtension adds the extension when a name lacks it.
 * saveStateFile and loadStateFile move a processor's state to and from disk. Both return an empty
 * string on success and a message naming the file otherwise. A failed load must leave the
 * instrument's parameters as they were.
 */
#include "OstriaViolinProcessor.h"
#include "StateFiles.h"

#include <gtest/gtest.h>

namespace ostria::gui
{
namespace
{
struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    // getNonexistentChildFile picks a name not yet taken, so each test gets an empty folder of its
    // own. The destructor deletes it with everything inside.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("qv-state-files", "", false);
};

TEST(StateFiles, TheSaveProposesANameWithItsExtensionInTheLastFolder)
{
    Scratch scratch;
    const auto last = scratch.folder.getChildFile("concert.violinstate");
    last.replaceWithText("x");
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    struct Case
    {
        const char* what;
        juce::File last, proposed;
    };
    // A removed file whose folder still exists proposes the default name in that folder. A removed
    // folder falls back to the documents folder.
    const Case cases[] = {
        {"none yet", {}, documents.getChildFile("Quillmere Violin.violinstate")},
        {"the last file", last, last},
        {"a folder", scratch.folder, scratch.folder.getChildFile("Quillmere Violin.violinstate")},
        {"a file since removed", scratch.folder.getChildFile("gone.violinstate"),
         scratch.folder.getChildFile("Quillmere Violin.violinstate")},
        {"a folder since removed", scratch.folder.getChildFile("gone/x.violinstate"),
         documents.getChildFile("Quillmere Violin.violinstate")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proposedStateFile(c.last).getFullPathName(), c.proposed.getFullPathName()) << c.what;

    EXPECT_EQ(withStateExtension(scratch.folder.getChildFile("mine")).getFileName(), "mine.violinstate");
    // A name already carrying the extension comes back unchanged. For "a.b", the extension is
    // appended rather than replacing ".b".
    EXPECT_EQ(withStateExtension(last), last);
    EXPECT_EQ(withStateExtension(scratch.folder.getChildFile("a.b")).getFileName(), "a.b.violinstate");
}

TEST(StateFiles, SavedStateLoadsBackAndFilesTheInstrumentRefusesSaySo)
{
    juce::ScopedJuceInitialiser_GUI init;
    Scratch scratch;
    OstriaViolinProcessor saved(scratch.folder), loaded(scratch.folder);
    // Each load is checked through this callback, which restores into the second processor.
    auto restore = [&loaded](const void* data, int size) { return loaded.restoreState(data, size); };
    saved.parameterTree.getParameter("glide")->setValueNotifyingHost(0.25f);
    const auto file = scratch.folder.getChildFile("s.violinstate");
    // An empty message means the call succeeded.
    ASSERT_EQ(saveStateFile(saved, file), "");
    ASSERT_EQ(loadStateFile(file, restore), "");
    EXPECT_NEAR(loaded.parameterTree.getParameter("glide")->getValue(), 0.25f, 1e-6f);

    const auto notState = scratch.folder.getChildFile("notes.txt");
    notState.replaceWithText("hello");
    struct Case
    {
        juce::File file;
        const char* says;
    };
    const Case cases[] = {{notState, "not a saved state"},
                          {scratch.folder.getChildFile("missing.violinstate"), "does not exist"},
                          {scratch.folder, "not a file"}};
    // Glide is moved to 0.5 first, so a refused load that still touched the parameters shows up as
    // a change.
    loaded.parameterTree.getParameter("glide")->setValueNotifyingHost(0.5f);
    for (const auto& c : cases)
    {
        const auto message = loadStateFile(c.file, restore);
        EXPECT_TRUE(message.contains(c.says)) << message;
        EXPECT_TRUE(message.contains(c.file.getFileName())) << message;
        EXPECT_NEAR(loaded.parameterTree.getParameter("glide")->getValue(), 0.5f, 1e-6f)
            << "changed by " << message;
    }

    // A save that cannot write says so and keeps what was there.
    const auto blocked = scratch.folder.getChildFile("no-such-folder/s.violinstate");
    // The parent folder does not exist, so the write fails, and no file may appear.
    EXPECT_TRUE(saveStateFile(saved, blocked).contains("not saved"));
    EXPECT_FALSE(blocked.exists());
}

} // namespace
} // namespace ostria::gui
