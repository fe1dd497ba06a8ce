/*
 * Drives the renderer command line through runRenderer in a fresh ScratchFolder and checks its
 * --save-preset option. The first test saves settings under a padded, awkward name and reads the
 * file back through PresetLibrary. It then renders one note from the raw settings and one from the
 * saved user preset, and requires byte-identical WAVs. The second test runs a table of bad
 * requests, each in its own folder with an old preset, and requires the expected exit code, one
 * error line naming the problem, and an unchanged folder.
 */
#include "CliTestSupport.h"
#include "PresetLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostria
{
namespace
{
using namespace test;

// Whole file as text, for searching the saved JSON and for showing it when an assertion fails.
std::string contentsOf(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data.toString().toStdString();
}

TEST(RendererSavePreset, WritesTheSettingsAsAUserPresetThatPlaysTheSame)
{
    ScratchFolder dir;
    // A name with a slash, escaped non-ASCII bytes and a tab, characters awkward in both file
    // names and JSON; the save call pads it with spaces that the stored name must lose.
    const std::string name = "Mine / \xc3\xbc"
                             "ber\ttab";
    const std::vector<std::string> settings{"--preset", "factory/Sul Ponticello", "--set", "glide=333",
                                            "--set",    "tone_test=Mellow"};
    auto save = settings;
    save.insert(save.end(), {"--save-preset", "Presets/mine.violinpreset", "--name", "  " + name + " ",
                             "--category", "Tone"});
    // The target folder must exist first; the second test expects exit 1 when it does not.
    dir.file("Presets").createDirectory();
    const RunResult saved = runRenderer(save, dir.folder);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_NE(saved.out.find("mine.violinpreset"), std::string::npos) << saved.out;
    // Without --note there is nothing to play, so saving alone must not render.
    EXPECT_FALSE(dir.file("out.wav").exists()) << "nothing to render, nothing rendered";

    PresetLibrary library{dir.folder};
    library.loadUserPresets();
    ASSERT_EQ(library.userPresets.size(), 1u) << contentsOf(dir.file("Presets/mine.violinpreset"));
    const auto& preset = library.userPresets[0];
    EXPECT_EQ(preset.name, name);
    EXPECT_EQ(preset.category, PresetCategory::Tone);
    EXPECT_EQ(preset.params.at("glide"), 333.0f);
    // The choice text Mellow is stored as its index, 1.
    EXPECT_EQ(preset.params.at("tone_test"), 1.0f);
    // No --set gives contact, so its value is carried over from the starting preset rather than
    // set on this command line.
    EXPECT_NEAR(preset.params.at("contact"), 0.92f, 1e-6f);

    // The preset played from the folder sounds exactly as the settings it was made from.
    const std::vector<std::string> note{"--note",  "69:100:0.3",      "--tail", "0.1",
                                        "--quiet", "--preset-folder", "."};
    auto fromSettings = settings;
    fromSettings.insert(fromSettings.end(), note.begin(), note.end());
    fromSettings.insert(fromSettings.end(), {"-o", "settings.wav"});
    auto fromPreset = note;
    // The preset is found by its trimmed name under user/, with "." as the preset folder, which is
    // the run folder.
    fromPreset.insert(fromPreset.end(), {"--preset", "user/" + name, "-o", "preset.wav"});
    for (const auto& args : {fromSettings, fromPreset})
    {
        const RunResult r = runRenderer(args, dir.folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // A size floor, so two empty or header-only files cannot pass as identical.
    EXPECT_GT(dir.file("settings.wav").getSize(), 10000);
    EXPECT_TRUE(dir.file("settings.wav").hasIdenticalContentTo(dir.file("preset.wav")))
        << "the preset renders differently";

    // With a performance, the render happens too; the preset is written as before.
    const RunResult both = runRenderer({"--note", "60:100:0.1", "--tail", "0", "--save-preset",
                                        "two.violinpreset", "--name", "Two", "-o", "two.wav"},
                                       dir.folder);
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_TRUE(dir.file("two.wav").existsAsFile());
    EXPECT_NE(contentsOf(dir.file("two.violinpreset")).find("\"Two\""), std::string::npos);
}

TEST(RendererSavePreset, RefusesBadRequestsWithoutWritingAndKeepsAnOldPreset)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* mention;
    };
    // Exit 2 marks a request refused before anything is written; exit 1 marks a write that fails,
    // into a missing folder or onto a directory. "same file" covers a save path equal to the
    // output or the --state file.
    const Case cases[] = {
        {{"--save-preset", "p.violinpreset"}, 2, "--name"},
        {{"--note", "60", "--name", "X"}, 2, "--save-preset"},
        {{"--save-preset", "p.violinpreset", "--name", "   "}, 2, "--name"},
        {{"--save-preset", "p.violinpreset", "--name", "bad \xff"}, 2, "--name"},
        {{"--save-preset", "p.violinpreset", "--name", "X", "--category", "Jazz"}, 2, "Jazz"},
        {{"--note", "60", "--category", "Tone"}, 2, "--save-preset"},
        {{"--save-preset", "", "--name", "X"}, 2, "--save-preset"},
        {{"--save-preset", "p.violinpreset", "--name", ""}, 2, "--name"},
        {{"--save-preset", "p.violinpreset", "--name", "X", "--preset", "factory/Nope"}, 2, "factory/Nope"},
        {{"--note", "60", "--save-preset", "out.wav", "--name", "X", "-o", "out.wav"}, 2, "same file"},
        {{"--save-preset", "old.violinpreset", "--name", "X", "--state", "old.violinpreset"}, 2, "same file"},
        {{"--save-preset", "no/such/folder/p.violinpreset", "--name", "X"},
         1,
         "no/such/folder/p.violinpreset"},
        {{"--save-preset", "folder", "--name", "X"}, 1, "folder"},
    };
    for (const auto& c : cases)
    {
        ScratchFolder dir;
        dir.file("folder").createDirectory();
        // An existing preset that no request may overwrite, also used as the --state file in one
        // case.
        dir.file("old.violinpreset").replaceWithText("{\"name\": \"Old\", \"category\": \"Room\"}");
        const auto before = dir.entries();
        const RunResult r = runRenderer(c.args, dir.folder);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Exactly one line on stderr: one message, not a stack of errors.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
        // No file is created or removed by a refused or failed request.
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(contentsOf(dir.file("old.violinpreset")), "{\"name\": \"Old\", \"category\": \"Room\"}");
    }
}

} // namespace
} // namespace ostria
