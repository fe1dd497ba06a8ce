/*
 * Checks PresetLibrary over three sources: the embedded factory resource, a folder of user preset
 * files, and lookup by ids prefixed "factory/" or "user/". Factory tests use an empty folder. They
 * pin the order, categories and values of the published list, and the dropping of presets tagged
 * "experimental" or with an unknown category. User tests write into a TempPresetFolder or a
 * scratch HOME. They check which files count as presets, how names sort, byte order marks, size
 * limits, special files and the choice of config folder from XDG_CONFIG_HOME. The last test shows
 * that allPresets lists factory presets before user ones.
 */
#include "OstriaData.h"
#include "PresetLibrary.h"
#include "TempPresetFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ostria
{
namespace
{
using testing::TempPresetFolder;

// The resource is a byte array, so it is decoded as UTF-8 with its stored size.
juce::String factoryText()
{
    return juce::String::fromUTF8(OstriaData::factory_json, OstriaData::factory_jsonSize);
}

// Keeps list order, so comparing the result also checks sorting.
std::vector<std::string> names(const std::vector<Preset>& presets)
{
    std::vector<std::string> out;
    for (const auto& p : presets)
        out.push_back(p.name);
    return out;
}

TEST(FactoryPresets, TwentySevenInResourceOrderWithoutTheExperimentalOnes)
{
    // An empty File is enough because only factory presets are loaded.
    PresetLibrary library{juce::File()};
    library.loadFactoryPresets(factoryText());

    using C = PresetCategory;
    const std::vector<std::pair<std::string, C>> expected{{"Natural Bow", C::Classic},
                                                          {"Steel Strings", C::Tone},
                                                          {"Steel Live Player", C::Tone},
                                                          {"Bright Wood", C::Tone},
                                                          {"Bright and Clean", C::Tone},
                                                          {"Bright Live Player", C::Tone},
                                                          {"Mellow Wood", C::Tone},
                                                          {"Mellow Classic", C::Tone},
                                                          {"Mellow Live Player", C::Tone},
                                                          {"Concert", C::Classic},
                                                          {"Keyboard", C::Classic},
                                                          {"Mod Wheel Bow", C::Classic},
                                                          {"Expression Bow", C::Classic},
                                                          {"Sul Tasto", C::Character},
                                                          {"Sul Ponticello", C::Character},
                                                          {"Pressed", C::Character},
                                                          {"Flautando", C::Character},
                                                          {"Pizzicato", C::Classic},
                                                          {"Harmonics", C::Character},
                                                          {"Carnatic Slides", C::Indian},
                                                          {"Carnatic Keyboard", C::Indian},
                                                          {"Hindustani Drone Strings", C::Indian},
                                                          {"Fiddle", C::Fiddle},
                                                          {"Fiddle Keyboard", C::Fiddle},
                                                          {"Muted Strings", C::Character},
                                                          {"Close and Dry", C::Room},
                                                          {"Concert Hall", C::Room}};
    ASSERT_EQ(library.factoryPresets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& preset = library.factoryPresets[i];
        EXPECT_EQ(preset.name, expected[i].first);
        EXPECT_EQ(preset.category, expected[i].second) << preset.name;
        EXPECT_FALSE(preset.isUser);
        // No factory preset keeps tags, and the resource's experimental ones must be gone. The two
        // ids below are not found.
        EXPECT_TRUE(preset.tags.empty()) << preset.name;
        EXPECT_FALSE(preset.description.empty()) << preset.name;
    }
    EXPECT_EQ(library.findPreset("factory/Section 4"), nullptr);
    EXPECT_EQ(library.findPreset("factory/Section 8"), nullptr);
}

TEST(FactoryPresets, ValuesAsPublished)
{
    PresetLibrary library{juce::File()};
    library.loadFactoryPresets(factoryText());
    using Params = std::map<std::string, float>;
    // Maps are compared whole, so each preset stores exactly these keys. "Concert" stores none.
    const std::vector<std::pair<std::string, Params>> cases{
        {"Natural Bow",
         {{"bowing", 0.84f}, {"grit", 0.4f}, {"glide", 116}, {"tone_test", 2}, {"wood_tone", 1}}},
        {"Bright Live Player",
         {{"bowing", 0.84f}, {"grit", 0.4f}, {"glide", 116}, {"tone_test", 0}, {"wood_tone", 2}}},
        {"Mellow Classic",
         {{"bowing", 0.84f}, {"grit", 0.4f}, {"glide", 116}, {"tone_test", 1}, {"wood_tone", 0}}},
        {"Concert", {}},
        {"Expression Bow", {{"midi_mode", 1}, {"bow_control", 4}}},
        {"Flautando", {{"tone", -0.7f}, {"contact", 0.3f}, {"grit", 0.1f}}},
        {"Carnatic Keyboard",
         {{"midi_mode", 1},
          {"bow_control", 1},
          {"glide", 140},
          {"vibrato", 0},
          {"bend_range", 12},
          {"reverb", 0.3f}}},
        {"Hindustani Drone Strings",
         {{"glide", 220}, {"vibrato", 0.05f}, {"sympathy", 1}, {"reverb", 0.4f}, {"room", 0.7f}}},
        {"Fiddle Keyboard",
         {{"midi_mode", 1},
          {"bow_control", 1},
          {"grit", 0.85f},
          {"attack", 0.6f},
          {"tone", 0.3f},
          {"vibrato", 0.1f},
          {"glide", 0},
          {"reverb", 0.12f}}},
        {"Close and Dry", {{"reverb", 0}}},
        {"Concert Hall", {{"reverb", 0.45f}, {"room", 0.9f}}}};
    for (const auto& [name, params] : cases)
    {
        const auto* preset = library.findPreset("factory/" + name);
        ASSERT_NE(preset, nullptr) << name;
        EXPECT_EQ(preset->params, params) << name;
    }
}

TEST(FactoryPresets, UnusableResourceGivesNoPresets)
{
    PresetLibrary library{juce::File()};
    // Empty text, non-JSON, "presets" not an array, no "presets" key, and a top-level array.
    for (const char* text : {"", "not json", R"({"presets": {"name": "A"}})", R"({"other": []})", "[1, 2]"})
    {
        // Three dummy entries first, so each case proves that a failed load clears the old list.
        library.factoryPresets.resize(3);
        library.loadFactoryPresets(text);
        EXPECT_TRUE(library.factoryPresets.empty()) << text;
    }
}

TEST(FactoryPresets, OnlyTheExactExperimentalTagDrops)
{
    PresetLibrary library{juce::File()};
    // A drops for the exact lower-case tag, B stays because the match is case-sensitive, C drops
    // for the unknown category, and D stays.
    library.loadFactoryPresets(R"({"presets": [
        {"name": "A", "category": "Classic", "tags": ["warm", "experimental"]},
        {"name": "B", "category": "Classic", "tags": ["Experimental"]},
        {"name": "C", "category": "Jazz"},
        {"name": "D", "category": "Room"}]})");
    EXPECT_EQ(names(library.factoryPresets), (std::vector<std::string>{"B", "D"}));
}

TEST(UserPresets, ReadsValidFilesSkipsTheRestAndSortsByName)
{
    TempPresetFolder temp;
    // The library keeps user values as written: 5000 is read back unclamped.
    temp.write("b.violinpreset", R"({"name": "beta", "category": "Tone", "params": {"glide": 5000}})");
    // "RAGA" is read as the Indian category, and the experimental tag does not drop a user preset.
    temp.write("a.violinpreset", R"({"name": "Alpha", "category": "RAGA", "tags": ["experimental"]})");
    // The name is trimmed to "alpha2", and the lower-case category is accepted.
    temp.write("c.violinpreset", R"({"name": " alpha2 ", "category": "classic"})");
    temp.write("u.violinpreset", R"({"name": "Über", "category": "Room"})");
    temp.write("z.violinpreset", R"({"name": "zeta", "category": "Room"})");
    temp.write("_.violinpreset", R"({"name": "_x", "category": "Room"})");
    temp.write("bom.violinpreset", "\xEF\xBB\xBF{\"name\": \"With Mark\", \"category\": \"Fiddle\"}");
    // Skipped: not JSON, not an object, blank name, untrimmed category, wrong extension.
    temp.write("broken.violinpreset", R"({"name": "Broken", "category": )");
    temp.write("array.violinpreset", R"([{"name": "Array", "category": "Classic"}])");
    temp.write("blank.violinpreset", R"({"name": "  ", "category": "Classic"})");
    temp.write("space.violinpreset", R"({"name": "Spaced", "category": "Classic "})");
    temp.write("other.json", R"({"name": "Other", "category": "Classic"})");
    temp.write("empty.violinpreset", "");
    // Neither sub-folders nor folders that look like preset files are read.
    temp.presets().getChildFile("dir.violinpreset").createDirectory();
    temp.presets().getChildFile("sub").createDirectory();
    temp.presets()
        .getChildFile("sub/deep.violinpreset")
        .replaceWithText(R"({"name": "Deep", "category": "Classic"})");

    PresetLibrary library{temp.folder};
    library.loadUserPresets();

    // The order compares lower-cased text: '_' (0x5F) precedes 'a' (0x61), "Alpha" precedes
    // "alpha2" as its prefix, and 'Ü' sorts after 'z'.
    EXPECT_EQ(names(library.userPresets),
              (std::vector<std::string>{"_x", "Alpha", "alpha2", "beta", "With Mark", "zeta", "Über"}));
    for (const auto& preset : library.userPresets)
        EXPECT_TRUE(preset.isUser);
    const auto* alpha = library.findPreset("user/Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->category, PresetCategory::Indian);
    EXPECT_EQ(library.findPreset("user/beta")->params.at("glide"), 5000.0f);
}

TEST(UserPresets, ReadsUtf16FilesWithAByteOrderMark)
{
    TempPresetFolder temp;
    const std::u16string text = u"{\"name\": \"Wide\", \"category\": \"Tone\"}";
    // Byte order mark FF FE, then each UTF-16 unit written low byte first.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text)
    {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    temp.write("wide.violinpreset", bytes);
    PresetLibrary library{temp.folder};
    library.loadUserPresets();
    EXPECT_EQ(names(library.userPresets), std::vector<std::string>{"Wide"});
}

TEST(UserPresets, MissingFoldersGiveAnEmptyList)
{
    TempPresetFolder temp;
    temp.presets().deleteRecursively();
    PresetLibrary library{temp.folder};
    // Two dummy entries show the list is cleared when the folder is gone.
    library.userPresets.resize(2);
    library.loadUserPresets();
    EXPECT_TRUE(library.userPresets.empty());

    PresetLibrary nowhere{temp.folder.getChildFile("does/not/exist")};
    nowhere.loadUserPresets();
    EXPECT_TRUE(nowhere.userPresets.empty());
}

TEST(UserPresets, OversizedFilesAreSkipped)
{
    TempPresetFolder temp;
    std::string padded = R"({"name": "Huge", "category": "Classic", "description": ")";
    // A 3 MiB description makes the file exceed the reader's size limit, while the small file
    // beside it is still read.
    padded += std::string(size_t{3} << 20, 'x');
    padded += "\"}";
    temp.write("huge.violinpreset", padded);
    temp.write("small.violinpreset", R"({"name": "Small", "category": "Classic"})");
    PresetLibrary library{temp.folder};
    library.loadUserPresets();
    EXPECT_EQ(names(library.userPresets), std::vector<std::string>{"Small"});
}

TEST(UserPresets, ReadsRegularFilesAndLinksToThemAndSkipsFifosAndDevicesWithoutWaiting)
{
    // Each TempPresetFolder picks a child that does not yet exist, so the two folders differ.
    TempPresetFolder temp, elsewhere;
    temp.write("plain.violinpreset", R"({"name": "Plain", "category": "Tone"})");
    elsewhere.write("target.json", R"({"name": "Linked", "category": "Tone"})");
    const auto presets = temp.presets().getFullPathName().toStdString();
    const auto fifo = presets + "/pipe.violinpreset";
    // A FIFO is used because opening it for reading blocks until a writer appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink((elsewhere.presets().getFullPathName() + "/target.json").toRawUTF8(),
                        (presets + "/linked.violinpreset").c_str()),
              0);
    // A device that never ends and one that never holds anything.
    ASSERT_EQ(::symlink("/dev/zero", (presets + "/zero.violinpreset").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (presets + "/null.violinpreset").c_str()), 0);

    PresetLibrary library{temp.folder};
    // Loading runs on another thread, so a hang shows as a 20-second timeout rather than a stuck
    // test.
    auto loading = std::async(std::launch::async, [&library] { library.loadUserPresets(); });
    const bool waited = loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    if (waited)
    {
        // A writer that comes and goes lets a reader stuck on the FIFO go on, so the test ends.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    loading.wait();
    EXPECT_FALSE(waited) << "loading the presets waited for the FIFO";
    // The link is read although its target has a .json extension. The results are sorted by name.
    EXPECT_EQ(names(library.userPresets), (std::vector<std::string>{"Linked", "Plain"}));
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
  public:
    // Only the first set of a name saves the old value, so later sets cannot overwrite the
    // original.
    void set(const char* name, const char* value)
    {
        if (saved.count(name) == 0)
        {
            const char* old = std::getenv(name);
            saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores each saved variable, unsetting those that were absent before.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved;
};

TEST(UserPresets, FollowXdgConfigHomeAndKeepReadingTheEarlierFolder)
{
    TempPresetFolder home;
    const auto homePath = home.folder.getFullPathName().toStdString();
    const juce::File xdg = home.folder.getChildFile("xdg");
    const juce::File dotConfig = home.folder.getChildFile(".config");
    const char* const inner = "Audio/Presets/Quillmere Audio/Quillmere Violin/Presets";
    // An ASSERT inside the lambda returns only from the lambda, not from the test.
    const auto writePreset =
        [inner](const juce::File& root, const char* file, const char* name, const char* category)
    {
        const auto target = root.getChildFile(inner).getChildFile(file);
        ASSERT_TRUE(target.getParentDirectory().createDirectory());
        ASSERT_TRUE(target.replaceWithText(juce::String("{\"name\": \"") + name + "\", \"category\": \"" +
                                           category + "\"}"));
    };
    writePreset(xdg, "new.violinpreset", "New", "Tone");
    writePreset(xdg, "shared.violinpreset", "Shared", "Tone");
    writePreset(dotConfig, "old.violinpreset", "Old", "Room");
    writePreset(dotConfig, "shared.violinpreset", "Shared", "Room");

    // Absolute XDG_CONFIG_HOME: both folders are read, and the XDG copy of "Shared" wins. Unset or
    // relative: only ~/.config is read. Pointing at ~/.config: it is read once, with no
    // duplicates.
    const struct
    {
        const char* xdgConfigHome; // relative to the scratch home when not null
        bool absolute;
        std::vector<std::string> expected;
        PresetCategory shared;
    } cases[] = {
        // The folder of the settings file wins a clash: both would have the id "user/Shared".
        {"xdg", true, {"New", "Old", "Shared"}, PresetCategory::Tone},
        // Unset, or relative (ignored, as for the settings file): ~/.config alone, read once.
        {nullptr, false, {"Old", "Shared"}, PresetCategory::Room},
        {"xdg", false, {"Old", "Shared"}, PresetCategory::Room},
        // Pointing at ~/.config itself: one folder, no preset twice.
        {".config", true, {"Old", "Shared"}, PresetCategory::Room},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xdgConfigHome != nullptr ? c.xdgConfigHome : "(unset)");
        ScopedEnvironment environment;
        environment.set("HOME", homePath.c_str());
        // When absolute, the value is the scratch home plus "/xdg" or "/.config". Otherwise it is
        // the bare relative name.
        const std::string value =
            c.xdgConfigHome == nullptr ? "" : (c.absolute ? homePath + "/" : std::string()) + c.xdgConfigHome;
        environment.set("XDG_CONFIG_HOME", c.xdgConfigHome != nullptr ? value.c_str() : nullptr);

        // userPresetFolder is called after both variables are set, since the folder it returns
        // depends on them.
        PresetLibrary library{userPresetFolder()};
        library.loadUserPresets();
        EXPECT_EQ(names(library.userPresets), c.expected);
        const Preset* shared = library.findPreset("user/Shared");
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->category, c.shared);
    }

    // Any other folder is read alone.
    ScopedEnvironment environment;
    environment.set("HOME", homePath.c_str());
    environment.set("XDG_CONFIG_HOME", nullptr);
    // A folder under neither config root yields only its own two files.
    PresetLibrary other{xdg.getChildFile(inner).getParentDirectory()};
    other.loadUserPresets();
    EXPECT_EQ(names(other.userPresets), (std::vector<std::string>{"New", "Shared"}));
}

TEST(PresetLookup, IdsSeparateFactoryAndUserAndListFactoryFirst)
{
    TempPresetFolder temp;
    // A user preset shares the factory name, so the prefix alone tells the two apart.
    temp.write("concert.violinpreset", R"({"name": "Concert", "category": "Room", "params": {"reverb": 1}})");
    temp.write("aa.violinpreset", R"({"name": "Aa", "category": "Room"})");
    PresetLibrary library{temp.folder};
    library.loadFactoryPresets(factoryText());
    library.loadUserPresets();

    const auto* factory = library.findPreset("factory/Concert");
    const auto* user = library.findPreset("user/Concert");
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(factory->isUser);
    EXPECT_TRUE(user->isUser);
    // Lookup needs the exact prefixed id: no prefix, a different case, or an empty id finds
    // nothing.
    EXPECT_EQ(library.findPreset("Concert"), nullptr);
    EXPECT_EQ(library.findPreset("user/concert"), nullptr);
    EXPECT_EQ(library.findPreset(""), nullptr);

    const auto all = library.allPresets();
    // 27 factory presets plus 2 user presets. Index 26 is the last factory entry, followed by the
    // user presets in name order.
    ASSERT_EQ(all.size(), 29u);
    EXPECT_EQ(all.front()->name, "Natural Bow");
    EXPECT_EQ(all[26]->name, "Concert Hall");
    EXPECT_EQ(presetId(*all[27]), "user/Aa");
    EXPECT_EQ(presetId(*all[28]), "user/Concert");
}
} // namespace
} // namespace ostria
