#include "OstriaViolinProcessor.h"
#include "StandaloneSettings.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using ostria::gui::checkSavedState;
using ostria::gui::SettingsFile;
using ostria::gui::settingsFileLocation;
using ostria::gui::userConfigFolder;

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block)) return "<unreadable>";
    return {static_cast<const char*>(block.getData()), block.getSize()};
}

// A "filterState" value of about the given length, as the holder writes one.
juce::String base64Block(int length)
{
    juce::MemoryBlock block;
    block.setSize(size_t(length) * 3 / 4, true);
    return block.toBase64Encoding();
}

bool isLink(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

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
    void writeSettings(const std::string& body) const
    {
        ASSERT_TRUE(settingsFile().replaceWithData(body.data(), body.size()));
    }
    // The folder's entries, sorted and joined, so a failure shows them.
    std::string folderContents() const
    {
        juce::StringArray names;
        for (const auto& f : config.findChildFiles(juce::File::findFilesAndDirectories, false))
            names.add(f.getFileName());
        names.sort(false);
        return names.joinIntoString(" | ").toStdString();
    }

    // Property files save through timers and change messages: they need the message loop's objects.
    juce::ScopedJuceInitialiser_GUI framework;
    std::optional<std::string> savedXdg;
    juce::File root, config;
};

TEST_F(SettingsFileTest, FollowsXdgConfigHomeAndFallsBackToDotConfig)
{
    EXPECT_EQ(settingsFileLocation(), settingsFile());

    for (const char* value : {"", "relative/config"})
    {
        setenv("XDG_CONFIG_HOME", value, 1);
        const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        EXPECT_EQ(userConfigFolder(), home.getChildFile(".config")) << "XDG_CONFIG_HOME='" << value << "'";
        EXPECT_EQ(settingsFileLocation(), home.getChildFile(".config/Quillmere Violin.settings"));
    }
}

// Files written by earlier versions (the framework's property file) are read, and what is written
// is read back by the framework's property file: the format is unchanged.
TEST_F(SettingsFileTest, ReadsAndWritesTheFrameworksPropertyFileFormat)
{
    juce::MemoryBlock state;
    state.setSize(300);
    for (size_t i = 0; i < state.getSize(); ++i)
        state[i] = static_cast<char>(i * 7);
    const auto setup = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"a &amp; b\"/>";
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile old(settingsFile(), options);
        old.setValue("filterState", state.toBase64Encoding());
        old.setValue("audioSetup", juce::parseXML(setup).get());
        old.setValue("windowX", -120);
        old.setValue("lastStateFile", "/home/me/a \"b\" <c>.state");
        ASSERT_TRUE(old.save());
    }
    {
        SettingsFile settings(settingsFile());
        EXPECT_TRUE(settings.getSetAsideFile() == juce::File());
        EXPECT_EQ(settings.getValue("filterState"), state.toBase64Encoding());
        EXPECT_EQ(settings.getIntValue("windowX"), -120);
        EXPECT_EQ(settings.getValue("lastStateFile"), "/home/me/a \"b\" <c>.state");
        const auto xml = settings.getXmlValue("audioSetup");
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("audioOutputDeviceName"), "a & b");
        settings.setValue("windowY", 33);
        EXPECT_TRUE(settings.save()) << settings.getLastError();
    }
    juce::PropertiesFile::Options options;
    juce::PropertiesFile reread(settingsFile(), options);
    EXPECT_EQ(reread.getValue("filterState"), state.toBase64Encoding());
    EXPECT_EQ(reread.getIntValue("windowY"), 33);
    EXPECT_EQ(reread.getValue("lastStateFile"), "/home/me/a \"b\" <c>.state");
    ASSERT_NE(reread.getXmlValue("audioSetup"), nullptr);
    EXPECT_EQ(reread.getXmlValue("audioSetup")->getTagName(), "DEVICESETUP");
    EXPECT_EQ(folderContents(), "Quillmere Violin.settings");
}

// Every file that is not a whole, usable settings file of ours is set aside byte for byte, each
// under a name of its own (no earlier copy is replaced); the values that could be used are kept,
// and a value the holder would decode or parse unsafely never reaches it.
TEST_F(SettingsFileTest, DamagedFilesAreSetAsideUnderNamesOfTheirOwn)
{
    const std::string good = "<VALUE name=\"windowY\" val=\"-120\"/>";
    const std::string state = "<VALUE name=\"filterState\" val=\"8.AAAAAAAAAAA\"/>";
    struct Case
    {
        const char* what;
        std::string body;
        const char* kept; // the one value still read, or nothing: the program starts from defaults
    };
    const std::vector<Case> cases = {
        // Text the framework's XML reader would hang or read past its buffer on, and garbage.
        {"processing instruction after text",
         "<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/><?x?>b</PROPERTIES>", nullptr},
        {"bad UTF-8", std::string("<PROPERTIES><T>\xff</T></PROPERTIES>"), nullptr},
        {"deep nesting", std::string(60000, '<'), nullptr},
        {"not XML", "not xml at all", nullptr},
        {"cut after filterState", kHeader + std::string("<PROPERTIES>") + good + state, nullptr},
        {"another root", kHeader + std::string("<SETTINGS>") + good + state + "</SETTINGS>", nullptr},
        {"root in other case", kHeader + std::string("<properties>") + good + "</properties>", nullptr},
        {"zero byte",
         kHeader + std::string("<PROPERTIES>") + good + "</PROPERTIES>" + std::string(1, '\0') + "x",
         nullptr},
        {"too large",
         kHeader + std::string("<PROPERTIES>") + good + std::string(5 << 20, ' ') + "</PROPERTIES>", nullptr},
        // Values the framework's base-64 reader would try to allocate, or that carry no state.
        {"negative size",
         "<PROPERTIES>" + good + "<VALUE name=\"filterState\" val=\"-1.AAAA\"/></PROPERTIES>", "windowY"},
        {"huge size",
         "<PROPERTIES>" + good + "<VALUE name=\"filterState\" val=\"4294967295.AAAA\"/></PROPERTIES>",
         "windowY"},
        {"size beyond the data",
         "<PROPERTIES>" + good + "<VALUE name=\"filterState\" val=\"1305.garbage!!\"/></PROPERTIES>",
         "windowY"},
        {"no size", "<PROPERTIES>" + good + "<VALUE name=\"filterState\" val=\"abc\"/></PROPERTIES>",
         "windowY"},
        {"unsafe device set-up",
         "<PROPERTIES>" + good +
             "<VALUE name=\"audioSetup\" val=\"&lt;A&gt;&lt;?x?&gt;b&lt;/A&gt;\"/></PROPERTIES>",
         "windowY"},
        // Text before an element inside the device set-up: the framework's one-line writer
        // dereferences a null line ending on it (a crash at every start).
        {"device set-up with text before an element",
         "<PROPERTIES>" + good + "<VALUE name=\"audioSetup\"><A>t<B><C/></B></A></VALUE></PROPERTIES>",
         "windowY"},
        {"window position",
         "<PROPERTIES>" + good + "<VALUE name=\"windowX\" val=\"99999999999999999999\"/></PROPERTIES>",
         "windowY"},
    };

    juce::StringArray expectedFolder{"Quillmere Violin.settings"};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        writeSettings(c.body);
        SettingsFile settings(settingsFile());
        const auto aside = config.getChildFile("Quillmere Violin.settings.malformed" +
                                               (i > 0 ? "." + juce::String(int(i) + 1) : juce::String()));
        EXPECT_EQ(settings.getSetAsideFile(), aside);
        EXPECT_EQ(readBytes(aside), c.body);
        EXPECT_FALSE(settingsFile().exists());

        EXPECT_TRUE(settings.getValue("filterState").isEmpty());
        EXPECT_EQ(settings.getAllProperties().size(), c.kept != nullptr ? 1 : 0);
        if (c.kept != nullptr)
        {
            EXPECT_EQ(settings.getValue(c.kept), "-120");
        }

        EXPECT_TRUE(settings.needsToBeSaved());
        settings.setValue("windowX", 7);
        ASSERT_TRUE(settings.save()) << settings.getLastError();
        EXPECT_EQ(SettingsFile(settingsFile()).getIntValue("windowX"), 7);
        expectedFolder.add(aside.getFileName());
    }
    expectedFolder.sort(false);
    EXPECT_EQ(folderContents(), expectedFolder.joinIntoString(" | ").toStdString());
    // Every copy still holds what it was given.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(readBytes(config.getChildFile("Quillmere Violin.settings.malformed" +
                                                (i > 0 ? "." + juce::String(int(i) + 1) : juce::String()))),
                  cases[i].body)
            << cases[i].what;
}

// A state that decodes but that the processor will not take is damage too: set aside, not dropped
// silently and written over at quit. A state it takes leaves the file alone.
TEST_F(SettingsFileTest, AStateTheProcessorRefusesIsSetAside)
{
    ostria::OstriaViolinProcessor processor(root.getChildFile("no-presets"));
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto accepts = [&](const juce::MemoryBlock& s)
    { return processor.restoreState(s.getData(), static_cast<int>(s.getSize())); };

    juce::MemoryBlock zeros;
    zeros.setSize(64, true);
    const juce::String notAState = juce::MemoryBlock("hello, not a state", 18).toBase64Encoding();
    for (const auto& value : {zeros.toBase64Encoding(), notAState, juce::String("0.")})
    {
        SCOPED_TRACE(value);
        const auto body =
            kHeader + ("<PROPERTIES><VALUE name=\"windowY\" val=\"4\"/><VALUE name=\"filterState\" val=\"" +
                       value + "\"/></PROPERTIES>")
                          .toStdString();
        writeSettings(body);
        SettingsFile settings(settingsFile());
        ASSERT_EQ(settings.getValue("filterState"), value);
        checkSavedState(settings, accepts);
        EXPECT_TRUE(settings.getValue("filterState").isEmpty());
        EXPECT_EQ(settings.getIntValue("windowY"), 4);
        EXPECT_EQ(readBytes(settings.getSetAsideFile()), body);
        EXPECT_TRUE(settings.save());
        config.getChildFile("Quillmere Violin.settings.malformed").deleteFile();
    }

    writeSettings(kHeader + ("<PROPERTIES><VALUE name=\"filterState\" val=\"" + saved.toBase64Encoding() +
                             "\"/></PROPERTIES>")
                                .toStdString());
    SettingsFile settings(settingsFile());
    checkSavedState(settings, accepts);
    EXPECT_EQ(settings.getValue("filterState"), saved.toBase64Encoding());
    EXPECT_TRUE(settings.getSetAsideFile() == juce::File());
    EXPECT_FALSE(settings.needsToBeSaved());
}

// The write calls a save may meet on a full or failing disk. Short writes are continued; a write that
// fails or writes nothing fails the save, and then the old file is exactly as it was.
TEST_F(SettingsFileTest, ASaveChecksEveryByteAndKeepsTheOldFileWhenAWriteFails)
{
    struct Case
    {
        const char* what;
        int bytesPerCall; // what one call writes at most
        int budget;       // bytes written in all before the disk is full
        int errorWhenFull;
        bool saves;
    };
    const Case cases[] = {
        {"short writes on a healthy disk", 7, 1 << 30, 0, true},
        {"disk full part way", 1000, 2500, ENOSPC, false},
        {"disk full at once", 1000, 0, ENOSPC, false},
        {"I/O error", 1 << 20, 100, EIO, false},
        {"a write that writes nothing", 1000, 2000, 0, false},
    };
    const std::string before =
        kHeader + std::string("<PROPERTIES><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeSettings(before);
        int budget = c.budget;
        int calls = 0;
        const auto limitedWrite = [&](int fd, const void* data, size_t size) -> ssize_t
        {
            if (++calls > 100000) std::abort(); // a save that never gives up
            if (budget <= 0)
            {
                if (c.errorWhenFull == 0) return 0;
                errno = c.errorWhenFull;
                return -1;
            }
            const auto n = ::write(fd, data, std::min({size, size_t(c.bytesPerCall), size_t(budget)}));
            if (n > 0) budget -= int(n);
            return n;
        };
        juce::StringArray reported;
        SettingsFile settings(settingsFile(), limitedWrite);
        settings.onSaveFailed = [&](const juce::String& why) { reported.add(why); };
        settings.setValue("filterState", base64Block(4000));

        EXPECT_EQ(settings.save(), c.saves);
        EXPECT_EQ(folderContents(), "Quillmere Violin.settings") << "a temporary was left";
        if (c.saves)
        {
            EXPECT_TRUE(reported.isEmpty());
            EXPECT_EQ(SettingsFile(settingsFile()).getValue("filterState"), base64Block(4000));
            continue;
        }
        EXPECT_EQ(readBytes(settingsFile()), before);
        ASSERT_EQ(reported.size(), 1);
        EXPECT_EQ(reported[0], settings.getLastError());
        EXPECT_TRUE(settings.getLastError().contains("cannot write")) << settings.getLastError();
        EXPECT_TRUE(settings.needsToBeSaved());
    }
}

// The same with the kernel's own short write: the process may write no file larger than 4 KB.
TEST_F(SettingsFileTest, AFileSizeLimitLeavesTheOldFileIntact)
{
    writeSettings(kHeader + std::string("<PROPERTIES><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>"));
    const auto before = readBytes(settingsFile());

    SettingsFile settings(settingsFile());
    settings.setValue("filterState", base64Block(100000));

    struct rlimit old
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = settings.save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(settingsFile()), before);
    EXPECT_EQ(folderContents(), "Quillmere Violin.settings") << "a temporary was left";
}

// A settings file kept elsewhere through a symbolic link (a dotfiles folder) stays a link: saves and
// setting a damaged file aside go to its target.
TEST_F(SettingsFileTest, ASymbolicLinkIsWrittenThroughToItsTarget)
{
    const auto elsewhere = root.getChildFile("dotfiles");
    ASSERT_TRUE(elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile("violin.settings");
    ASSERT_EQ(::symlink("../dotfiles/violin.settings", settingsFile().getFullPathName().toRawUTF8()), 0);

    {
        SettingsFile settings(settingsFile()); // a dangling link: the target is created
        settings.setValue("windowX", 11);
        ASSERT_TRUE(settings.save()) << settings.getLastError();
    }
    EXPECT_TRUE(isLink(settingsFile()));
    EXPECT_EQ(SettingsFile(target).getIntValue("windowX"), 11);
    {
        SettingsFile settings(settingsFile());
        EXPECT_EQ(settings.getIntValue("windowX"), 11);
        settings.setValue("windowX", 12);
        ASSERT_TRUE(settings.save()) << settings.getLastError();
    }
    EXPECT_TRUE(isLink(settingsFile()));
    EXPECT_EQ(SettingsFile(target).getIntValue("windowX"), 12);

    ASSERT_TRUE(target.replaceWithText("damaged"));
    {
        SettingsFile settings(settingsFile());
        EXPECT_EQ(settings.getSetAsideFile(), elsewhere.getChildFile("violin.settings.malformed"));
        ASSERT_TRUE(settings.save());
    }
    EXPECT_TRUE(isLink(settingsFile()));
    EXPECT_EQ(readBytes(elsewhere.getChildFile("violin.settings.malformed")), "damaged");
    EXPECT_TRUE(target.existsAsFile());
}

// Something in the file's place that is no regular file is neither read in earnest (a FIFO would
// block the start) nor replaced.
TEST_F(SettingsFileTest, AFifoInTheFilesPlaceIsLeftAlone)
{
    ASSERT_EQ(::mkfifo(settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
    SettingsFile settings(settingsFile());
    EXPECT_FALSE(settings.isSaving());
    settings.setValue("windowX", 1);
    EXPECT_FALSE(settings.save());
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(settingsFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(folderContents(), "Quillmere Violin.settings");
}

// A save killed part way leaves its temporary; the next start removes it, and only it: other names,
// and a temporary that a running save holds, stay.
TEST_F(SettingsFileTest, TemporariesOfAKilledSaveAreRemovedAtTheNextStart)
{
    const std::string before =
        kHeader + std::string("<PROPERTIES><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>");
    writeSettings(before);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const auto dieWhileWriting = [](int fd, const void* data, size_t size) -> ssize_t
        {
            (void)::write(fd, data, size / 2);
            ::kill(::getpid(), SIGKILL);
            return -1;
        };
        // Saved at once on a change: no timer in a forked child.
        SettingsFile settings(settingsFile(), dieWhileWriting, 0);
        settings.setValue("filterState", base64Block(4000));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(config.getNumberOfChildFiles(juce::File::findFiles), 2) << folderContents();

    const juce::StringArray others{"Quillmere Violin_temp.settings",
                                   "Quillmere Violin_tempXYZ.settings",
                                   "Quillmere Violin_temp123456789.settings",
                                   "Quillmere Violin_tempABCD.settings",
                                   "Other_temp1234.settings",
                                   "Quillmere Violin_temp1234.settings.bak",
                                   "Quillmere Violin_temp1234.xml"};
    for (const auto& name : others)
        ASSERT_TRUE(config.getChildFile(name).replaceWithText("x"));
    ASSERT_TRUE(config.getChildFile("Quillmere Violin_temp12ab.settings").replaceWithText("killed earlier"));
    const auto live = config.getChildFile("Quillmere Violin_tempbeef.settings");
    ASSERT_TRUE(live.replaceWithText("being written"));
    const int liveFd = ::open(live.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    SettingsFile settings(settingsFile());
    ::close(liveFd);
    EXPECT_EQ(settings.getIntValue("windowX"), 7);
    EXPECT_EQ(readBytes(settingsFile()), before);
    auto expected = others;
    expected.add("Quillmere Violin.settings");
    expected.add(live.getFileName());
    expected.sort(false);
    EXPECT_EQ(folderContents(), expected.joinIntoString(" | ").toStdString());
}
} // namespace
