#include "StandaloneSettings.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
using ostria::gui::dropUnsafeSettings;
using ostria::gui::guardSettingsFile;
using ostria::gui::makeSettingsOptions;
using ostria::gui::userConfigFolder;

// A scratch home with XDG_CONFIG_HOME pointing into it; the environment is put back afterwards.
class SettingsFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedXdg = old;
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("qv-settings-" + juce::String(static_cast<int>(getpid())));
        root.deleteRecursively();
        config = root.getChildFile("config");
        ASSERT_TRUE(config.createDirectory());
        setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        if (savedXdg)
            setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        root.deleteRecursively();
    }
    juce::File settingsFile() const { return config.getChildFile("Quillmere Violin.settings"); }

    // Opens the file as the application does and returns what it holds.
    juce::StringPairArray open(bool* saved = nullptr, const juce::String& write = {})
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters(guardSettingsFile(makeSettingsOptions()));
        auto* settings = properties.getUserSettings();
        dropUnsafeSettings(*settings);
        auto values = settings->getAllProperties();
        if (write.isNotEmpty()) settings->setValue(write, 1);
        const bool ok = settings->saveIfNeeded();
        if (saved != nullptr) *saved = ok;
        return values;
    }

    // Property files save through timers and change messages: they need the message loop's objects.
    juce::ScopedJuceInitialiser_GUI framework;
    std::optional<std::string> savedXdg;
    juce::File root, config;
};

TEST_F(SettingsFileTest, FollowsXdgConfigHomeAndFallsBackToDotConfig)
{
    EXPECT_EQ(makeSettingsOptions().getDefaultFile(), settingsFile());

    for (const char* value : {"", "relative/config"})
    {
        setenv("XDG_CONFIG_HOME", value, 1);
        const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        EXPECT_EQ(userConfigFolder(), home.getChildFile(".config")) << "XDG_CONFIG_HOME='" << value << "'";
        EXPECT_EQ(makeSettingsOptions().getDefaultFile(),
                  home.getChildFile(".config/Quillmere Violin.settings"));
    }
}

TEST_F(SettingsFileTest, ValuesSurviveASaveAndReopen)
{
    bool saved = false;
    open(&saved, "windowX");
    EXPECT_TRUE(saved);
    ASSERT_TRUE(settingsFile().existsAsFile());
    EXPECT_EQ(open()["windowX"], "1");
}

// Files the framework's XML reader would hang or read past its buffer on, and plain garbage: all are
// ignored (defaults) and kept aside, and the next save writes a good file.
TEST_F(SettingsFileTest, MalformedFilesAreIgnoredAndSetAside)
{
    const std::vector<std::string> bodies = {
        "<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/><?x?>b</PROPERTIES>",
        std::string("<PROPERTIES><T>\xff</T></PROPERTIES>"),
        std::string(60000, '<'),
        "not xml at all",
    };
    for (const auto& body : bodies)
    {
        ASSERT_TRUE(settingsFile().replaceWithData(body.data(), body.size()));
        bool saved = false;
        const auto values = open(&saved, "windowY");
        EXPECT_TRUE(values.getAllKeys().isEmpty()) << body.substr(0, 40);
        EXPECT_TRUE(saved);
        EXPECT_EQ(open()["windowY"], "1") << body.substr(0, 40);
        settingsFile().deleteFile();
    }
    const auto aside = config.getChildFile("Quillmere Violin.settings.malformed");
    EXPECT_TRUE(aside.existsAsFile());
}

TEST_F(SettingsFileTest, UnsafeValuesInsideAWellFormedFileAreDropped)
{
    const juce::String body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                              "<VALUE name=\"audioSetup\" val=\"&lt;A&gt;&lt;?x?&gt;b&lt;/A&gt;\"/>"
                              "<VALUE name=\"windowX\" val=\"99999999999999999999\"/>"
                              "<VALUE name=\"windowY\" val=\"-120\"/>"
                              "<VALUE name=\"filterState\" val=\"abc\"/></PROPERTIES>";
    ASSERT_TRUE(settingsFile().replaceWithText(body));
    const auto values = open();
    EXPECT_FALSE(values.containsKey("audioSetup"));
    EXPECT_FALSE(values.containsKey("windowX"));
    EXPECT_EQ(values["windowY"], "-120");
    EXPECT_EQ(values["filterState"], "abc");
}

// When the new file cannot be written (here the process may write no file larger than 4 KB, which no
// file mode can keep root from), the old file stays exactly as it was.
TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileIntact)
{
    ASSERT_TRUE(
        settingsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<PROPERTIES><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>"));
    const auto before = settingsFile().loadFileAsString();

    juce::ApplicationProperties properties;
    properties.setStorageParameters(guardSettingsFile(makeSettingsOptions()));
    auto* settings = properties.getUserSettings();
    settings->setValue("filterState", juce::String::repeatedString("A", 100000));

    struct rlimit old
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = settings->save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(settingsFile().loadFileAsString(), before);
    EXPECT_EQ(config.getNumberOfChildFiles(juce::File::findFiles), 1) << "a temporary file was left behind";
}
} // namespace
