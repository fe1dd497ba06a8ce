/*
 * Tests saving, reading back, renaming and deleting user presets, both through the processor and
 * through UserPresetStore, in a temporary folder. ProcessorFixture supplies the processor, the
 * temporary folder, set, allValues, build and the presetChangedCalls counter. readUserPresets
 * rereads the folder through a fresh PresetLibrary, so checks see what is on disk rather than the
 * processor's own list. The cases cover round trips, stepping order, overwrites that keep
 * metadata, file names made from hostile preset names, failed writes that must leave the old file
 * intact, refusal of files outside the folder, and refreshing after another program saved.
 */
#include "PresetLibrary.h"
#include "ProcessorFixture.h"
#include "UserPresetStore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <unistd.h>

namespace ostria
{
namespace
{
using testing::ProcessorFixture;
using testing::TempPresetFolder;

// Reads the raw bytes so that a file can be compared exactly before and after a failed write.
std::string readAll(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data.toString().toStdString();
}

// Every file under the folder, links included, by path.
std::set<std::string> filesUnder(const juce::File& folder)
{
    // Recursive, listing directories too and not following links, so a stray folder, temporary
    // file or link shows up as itself.
    std::set<std::string> paths;
    for (const auto& entry : juce::RangedDirectoryIterator(
             folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        paths.insert(entry.getFile().getFullPathName().toStdString());
    return paths;
}

// A new library for each call means the result reflects only what is in the folder.
std::vector<Preset> readUserPresets(const juce::File& folder)
{
    PresetLibrary library{folder};
    library.loadUserPresets();
    return library.userPresets;
}

using UserPresetSaving = ProcessorFixture;

TEST_F(UserPresetSaving, SavedPresetReadsBackAndAppliesToTheStateItWasSavedFrom)
{
    // Values no preset has, a choice among them, and a wheel that presets never carry.
    set("contact", 0.3137f);
    set("glide", 377.0f);
    set("reverb", 0.0123f);
    set("tone_test", 1.0f);
    set("string", 3.0f);
    set("mod_wheel", 0.7f);
    // Snapshot of every parameter at save time; the read-back values and the applied values are
    // both compared against it.
    const auto saved = allValues();

    // An empty string means success. The name is trimmed, so "  My Tone  " is stored and
    // identified as "My Tone".
    ASSERT_EQ(processor->saveUserPreset("  My Tone  ", PresetCategory::Tone), "");
    EXPECT_EQ(processor->currentPresetId, "user/My Tone");
    // Saving makes the saved preset current and clean, and notifies listeners exactly once.
    EXPECT_FALSE(processor->presetDirty.load());
    EXPECT_EQ(presetChangedCalls, 1);

    const auto read = readUserPresets(temp.folder);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "My Tone");
    EXPECT_EQ(read[0].category, PresetCategory::Tone);
    // The file holds 29 parameters, and the mod wheel is not among them.
    EXPECT_EQ(read[0].params.size(), 29u);
    EXPECT_EQ(read[0].params.count("mod_wheel"), 0u);
    // Each stored value must equal the live value exactly, not approximately.
    for (const auto& [id, value] : read[0].params)
        EXPECT_EQ(value, saved.at(id)) << id;

    // A new instance (a restart, or another instance) finds it; applying gives back every value.
    build();
    set("contact", 0.9f);
    set("tone_test", 2.0f);
    const auto* preset = processor->presetLibrary.findPreset("user/My Tone");
    ASSERT_NE(preset, nullptr);
    processor->applyPreset(*preset);
    auto applied = allValues();
    // Applying a preset leaves the mod wheel alone, so its saved value is put back before the
    // whole maps are compared; contact and tone_test, changed after the rebuild, must come back
    // from the preset.
    applied["mod_wheel"] = saved.at("mod_wheel");
    EXPECT_EQ(applied, saved);
}

TEST_F(UserPresetSaving, SavedPresetIsReachedByStepping)
{
    ASSERT_EQ(processor->saveUserPreset("Zed", PresetCategory::Room), "");
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Concert Hall"));
    // In the stepping order the user preset sits directly after "Concert Hall", and the next step
    // reaches "Natural Bow".
    processor->stepPreset(1);
    EXPECT_EQ(processor->currentPresetId, "user/Zed");
    processor->stepPreset(1);
    EXPECT_EQ(processor->currentPresetId, "factory/Natural Bow");
}

TEST_F(UserPresetSaving, SaveOverAPresetKeepsItsFileDescriptionAndTags)
{
    // A hand-written file with a lowercase category, a description and tags that the processor has
    // no controls for.
    temp.write("hand made.violinpreset", R"({"name": "Hand", "category": "fiddle", "description": "mine",
                                             "tags": ["a", "b"], "params": {"glide": 3}})");
    build();
    // Passing the existing file makes the save an overwrite rather than a new file.
    const auto file = processor->presetLibrary.userPresets.at(0).file;
    set("glide", 250.0f);
    ASSERT_EQ(processor->saveUserPreset("Hand", PresetCategory::Fiddle, file), "");

    const auto read = readUserPresets(temp.folder);
    ASSERT_EQ(read.size(), 1u);
    // The same path is reused, and description and tags come through unchanged while the params
    // take the new glide value.
    EXPECT_EQ(read[0].file, file);
    EXPECT_EQ(read[0].description, "mine");
    EXPECT_EQ(read[0].tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read[0].params.at("glide"), 250.0f);
    // The processor's own list must also show the new value without an explicit refresh.
    EXPECT_EQ(processor->presetLibrary.userPresets.at(0).params.at("glide"), 250.0f)
        << "library not refreshed";
}

TEST(UserPresetNames, AnyNameStaysInsideTheFolderAndReadsBack)
{
    juce::ScopedJuceInitialiser_GUI init;
    TempPresetFolder temp;
    // The Presets folder is removed first, so the store has to create it on the first save.
    temp.presets().deleteRecursively(); // the store makes the folder
    const UserPresetStore store(temp.folder);

    // 300 bytes, more than the 255-byte file name limit checked below, so the store must shorten
    // it.
    const std::string longName(300, 'x');
    std::string longScript;
    for (int i = 0; i < 120; ++i)
        longScript += "\xe5\x90\x8d"; // 名, three bytes: 360 bytes in all
    struct Case
    {
        std::string name;
        bool accepted;
    };
    // Accepted names include path separators, dot names, control characters and reserved
    // punctuation; refused ones are blank, empty, invalid UTF-8, or contain a NUL byte, which the
    // length-8 std::string keeps.
    const Case cases[] = {
        {"../../escaped", true},
        {"/etc/passwd", true},
        {"a/b/c", true},
        {".", true},
        {"..", true},
        {".hidden", true},
        {"-rf", true},
        {"line\nbreak\ttab\x01\x7f", true},
        {"back\\slash:colon*star?\"<>|", true},
        {"\xe2\x80\xae"
         "evil",
         true}, // right-to-left override
        {"\xe5\x90\x8d\xe5\x89\x8d / \xe2\x99\xaa", true},
        {longName, true},
        {longScript, true},
        {"My Tone", true},
        {"My Tone", true}, // the same name again: a file of its own
        {"   ", false},
        {"", false},
        {"bad \xff\xfe utf-8", false},
        {std::string("nul\0byte", 8), false},
    };

    std::set<std::string> files;
    for (const auto& c : cases)
    {
        // Prints the name escaped, since many names here contain control or non-ASCII bytes.
        SCOPED_TRACE(::testing::PrintToString(c.name));
        Preset preset;
        preset.name = c.name;
        preset.category = PresetCategory::Character;
        preset.params = {{"glide", 42.0f}};
        const auto outcome = store.saveNew(preset);
        // For a refused name the store's error text is shown if the expectation fails.
        ASSERT_EQ(outcome.ok(), c.accepted) << outcome.error;
        if (!c.accepted) continue;
        const auto& file = outcome.file;
        // Every accepted save must land directly in Presets, with the preset extension, without a
        // leading dot and within 255 bytes, and never on a file used by an earlier save.
        EXPECT_EQ(file.getParentDirectory(), temp.presets());
        EXPECT_TRUE(file.getFileName().endsWith(".violinpreset"));
        EXPECT_FALSE(file.getFileName().startsWith("."));
        EXPECT_LE(file.getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_TRUE(files.insert(file.getFullPathName().toStdString()).second) << "file reused";
    }

    // Nothing but the saved files, all inside "Presets", and each reads back under its name.
    std::set<std::string> expected = files;
    // filesUnder also lists the Presets folder itself, so it is added to the expected set.
    expected.insert(temp.presets().getFullPathName().toStdString());
    EXPECT_EQ(filesUnder(temp.folder), expected);
    // A multiset, because "My Tone" is saved twice and both copies must read back.
    std::multiset<std::string> names;
    for (const auto& preset : readUserPresets(temp.folder))
        names.insert(preset.name);
    std::multiset<std::string> savedNames;
    for (const auto& c : cases)
        if (c.accepted)
            savedNames.insert(juce::String::fromUTF8(c.name.data(), int(c.name.size())).trim().toStdString());
    EXPECT_EQ(names, savedNames);
}

TEST(UserPresetNames, FileStems)
{
    struct Case
    {
        std::string name;
        std::string stem;
    };
    // For example, "../up" becomes "_up", ".." leaves nothing and falls back to "Preset", " .
    // spaced . " loses its outer spaces and dots, and both slashes and the backslash in "a/b\\c"
    // become underscores.
    const Case cases[] = {
        {"Warm Tone", "Warm Tone"},
        {"../up", "_up"},
        {"..", "Preset"},
        {" . spaced . ", "spaced"},
        {"a/b\\c", "a_b_c"},
        {"tab\there", "tab_here"},
        {"\xe5\x90\x8d\xe5\x89\x8d", "\xe5\x90\x8d\xe5\x89\x8d"},
        {"zero\xe2\x80\x8bwidth", "zero_width"},
        {"\xc0\xaf overlong", "__ overlong"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presetFileStem(c.name).toStdString(), c.stem) << c.name;

    // Cut at a whole character: 201 bytes of two-byte letters keep 100 of them.
    std::string twoByte;
    // 150 two-byte letters, 300 bytes in all.
    for (int i = 0; i < 150; ++i)
        twoByte += "\xc3\xa9";
    // The stem is cut to 200 bytes, that is 100 whole letters.
    EXPECT_EQ(presetFileStem(twoByte).getNumBytesAsUTF8(), 200u);
    // With one leading byte the letters start at odd offsets: 1 + 2×99 = 199, because taking 201
    // bytes would split a letter.
    EXPECT_EQ(presetFileStem("x" + twoByte).getNumBytesAsUTF8(), 199u);
}

TEST(UserPresetWriting, AFailedWriteKeepsTheOldPresetAndLeavesNoTemporary)
{
    juce::ScopedJuceInitialiser_GUI init;
    TempPresetFolder temp;
    // Not const, because the test swaps in its own write call.
    UserPresetStore store(temp.folder);
    Preset preset;
    preset.name = "Keep";
    preset.params = {{"glide", 10.0f}};
    // The first save uses the store's normal writer and gives the reference file.
    const auto first = store.saveNew(preset);
    ASSERT_TRUE(first.ok()) << first.error;
    // Bytes of the good file; every failed operation below must leave them unchanged.
    const auto before = readAll(first.file);

    struct Case
    {
        const char* what;
        gui::WriteCall write;
    };
    const Case cases[] = {
        {"disk full part way",
         [](int fd, const void* data, size_t size)
         {
             // Accepts at most 16 bytes per call and fails with ENOSPC once 16 or fewer bytes
             // remain, so the failure comes part way through the file.
             if (size > 16) return ::write(fd, data, 16);
             errno = ENOSPC;
             return ssize_t(-1);
         }},
        {"a write that writes nothing", [](int, const void*, size_t) { return ssize_t(0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Installing the failing writer affects every later operation of this store.
        store.write = c.write;
        preset.params["glide"] = 99.0f;
        const auto over = store.overwrite(first.file, preset);
        EXPECT_FALSE(over.ok());
        // The error must read as a save failure so that it can be shown to the user.
        EXPECT_TRUE(over.error.contains("Cannot save")) << over.error;
        EXPECT_EQ(readAll(first.file), before);
        // A rename writes the preset again, so it fails with the same writer and must not touch
        // the old file.
        const auto renamed = store.rename(first.file, preset, "Other");
        EXPECT_FALSE(renamed.ok());
        EXPECT_EQ(readAll(first.file), before);
        const auto fresh = store.saveNew(preset);
        EXPECT_FALSE(fresh.ok());
        // Only the old file: no temporary, no empty placeholder of the new name.
        EXPECT_EQ(temp.presets().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    }

    // "Presets" is no folder: nothing to write into, and the file in its place is left alone.
    TempPresetFolder blocked;
    // Replaces the Presets folder with a plain file of the same name.
    blocked.presets().deleteRecursively();
    blocked.presets().replaceWithText("not a folder");
    const auto refused = UserPresetStore(blocked.folder).saveNew(preset);
    EXPECT_FALSE(refused.ok());
    // The refused save must neither delete nor overwrite the file standing in for the folder.
    EXPECT_EQ(blocked.presets().loadFileAsString(), "not a folder");
}

TEST(UserPresetWriting, DeleteAndRenameTouchOnlyTheirOwnFile)
{
    juce::ScopedJuceInitialiser_GUI init;
    TempPresetFolder temp;
    const UserPresetStore store(temp.folder);
    const auto a = temp.write("a.violinpreset", R"({"name": "A", "category": "Tone"})");
    const auto b =
        temp.write("b.violinpreset", R"({"name": "B", "category": "Tone", "params": {"glide": 7}})");
    const auto outside = temp.folder.getChildFile("outside.violinpreset");
    outside.replaceWithText(R"({"name": "Outside", "category": "Tone"})");
    const auto link = temp.presets().getChildFile("link.violinpreset");
    // A link inside Presets that points at a file outside it.
    ASSERT_TRUE(outside.createSymbolicLink(link, true));
    const auto notPreset = temp.write("notes.txt", "keep me");

    // Refused: files outside the folder, a path that climbs out of it, a file of another kind.
    for (const auto& file :
         {outside, temp.presets().getChildFile("../outside.violinpreset"), notPreset, juce::File()})
    {
        SCOPED_TRACE(file.getFullPathName());
        EXPECT_FALSE(store.remove(file).ok());
        Preset preset;
        preset.name = "X";
        EXPECT_FALSE(store.rename(file, preset, "Y").ok());
        EXPECT_FALSE(store.overwrite(file, preset).ok());
    }
    EXPECT_TRUE(outside.existsAsFile());
    EXPECT_TRUE(notPreset.existsAsFile());

    // Deleting the link removes the link, never the file it points at.
    EXPECT_TRUE(store.remove(link).ok());
    EXPECT_FALSE(link.existsAsFile());
    // The target's text is unchanged, so only the link was deleted.
    EXPECT_EQ(outside.loadFileAsString(), R"({"name": "Outside", "category": "Tone"})");

    const auto bBefore = readAll(b);
    EXPECT_TRUE(store.remove(a).ok());
    EXPECT_FALSE(a.exists());
    EXPECT_EQ(readAll(b), bBefore);

    // With "a" gone, "b" is the only preset left.
    auto bPreset = readUserPresets(temp.folder).at(0);
    ASSERT_EQ(bPreset.name, "B");
    // The preset given to rename must already hold the file's contents; the renamed file keeps its
    // params (glide 7) and the old path disappears.
    const auto renamed = store.rename(b, bPreset, "Bee");
    ASSERT_TRUE(renamed.ok()) << renamed.error;
    EXPECT_FALSE(b.exists());
    const auto after = readUserPresets(temp.folder);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, "Bee");
    EXPECT_EQ(after[0].params.at("glide"), 7.0f);
    EXPECT_EQ(after[0].file, renamed.file);
    EXPECT_TRUE(notPreset.existsAsFile());
}

TEST_F(UserPresetSaving, RenameKeepsTheCurrentPresetAndDeleteRefreshesTheList)
{
    ASSERT_EQ(processor->saveUserPreset("First", PresetCategory::Classic), "");
    ASSERT_EQ(processor->saveUserPreset("Second", PresetCategory::Classic), "");
    const auto first = processor->presetLibrary.findPreset("user/First")->file;
    const auto second = processor->presetLibrary.findPreset("user/Second")->file;

    set("grit", 0.11f); // changed: a rename keeps the mark
    // Renaming the current preset moves currentPresetId to the new name and keeps the dirty mark
    // set by the grit change.
    ASSERT_EQ(processor->renameUserPreset(second, "Renamed"), "");
    EXPECT_EQ(processor->currentPresetId, "user/Renamed");
    EXPECT_TRUE(processor->presetDirty.load());
    ASSERT_NE(processor->presetLibrary.findPreset("user/Renamed"), nullptr);
    EXPECT_EQ(processor->presetLibrary.findPreset("user/Second"), nullptr);

    // Renaming a preset other than the current one leaves currentPresetId where it was.
    ASSERT_EQ(processor->renameUserPreset(first, "Also Renamed"), "");
    EXPECT_EQ(processor->currentPresetId, "user/Renamed") << "renaming another preset moved the current one";

    ASSERT_EQ(processor->deleteUserPreset(processor->presetLibrary.findPreset("user/Also Renamed")->file),
              "");
    // Deleting refreshes the processor's list at once.
    ASSERT_EQ(processor->presetLibrary.userPresets.size(), 1u);
    EXPECT_EQ(processor->presetLibrary.userPresets[0].name, "Renamed");
    // The file of "First" no longer exists after it was renamed, so the rename must fail with a
    // message.
    EXPECT_NE(processor->renameUserPreset(first, "Ghost"), "") << "a preset already gone";
}

TEST_F(UserPresetSaving, RefreshFindsPresetsAnotherProgramSaved)
{
    // A second processor writing to the same folder, standing in for another program.
    OstriaViolinProcessor other(temp.folder);
    ASSERT_EQ(other.saveUserPreset("From Elsewhere", PresetCategory::Indian), "");
    // Another program's save is not seen until the list is refreshed.
    EXPECT_EQ(processor->presetLibrary.findPreset("user/From Elsewhere"), nullptr);
    processor->refreshUserPresets();
    EXPECT_NE(processor->presetLibrary.findPreset("user/From Elsewhere"), nullptr);
}

} // namespace
} // namespace ostria
