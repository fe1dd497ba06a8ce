/*
 * Shared helpers for the renderer's command-line tests: they start the renderer program as a child
 * process through posix_spawn, capture what it prints, make scratch folders, and build Standard
 * MIDI File bytes. runRenderer starts the process with startRenderer, polls it until it exits or a
 * time limit passes, then collects its exit code and its two output streams. The capture files sit
 * in the parent of the working folder, so a test's folder listing only shows what the renderer
 * itself left. Every ScratchFolder removes its folder with its contents when it goes out of scope.
 */
#include "CliTestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process environment, passed unchanged to the child, so a variable a test sets with setenv
// reaches the renderer.
extern char** environ;

namespace ostria::test
{
namespace
{
// ctest runs test processes side by side: scratch names carry the process id so that two of them
// never pick the same "free" name at the same moment.
juce::String uniqueName(const char* stem)
{
    return juce::String(stem) + "-" + juce::String(int(getpid()));
}
} // namespace

std::string rendererPath()
{
    // An unset variable or an empty one falls back to the path the build compiled in.
    const char* other = std::getenv("QV_VIOLIN_RENDER");
    return other != nullptr && *other != 0 ? std::string(other) : std::string(VIOLIN_RENDER_PATH);
}

int startRenderer(const std::vector<std::string>& args, const juce::File& workDir,
                  const std::string& stdoutPath, const std::string& stderrPath, bool appendToStdout)
{
    const std::string dir = workDir.getFullPathName().toStdString();
    // The program path is argv[0] and also the file that posix_spawn runs, so that path must name
    // the executable itself.
    std::vector<std::string> argStrings{rendererPath()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // These pointers point into argStrings, which must outlive the posix_spawn call; the array
    // ends with the null pointer that exec requires.
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened in the child before exec: it truncates the file, or appends to it as
    // a shell's ">>" would.
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | (appendToStdout ? O_APPEND : O_TRUNC), 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard input comes from /dev/null, so a renderer that reads stdin sees end of file at once
    // and never waits.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Changes the child's folder before exec, so relative paths in the arguments resolve inside
    // workDir. This call is a glibc extension.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // A test runner may ignore some signals; the renderer must see them as a shell would give them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    // A full set makes POSIX_SPAWN_SETSIGDEF reset every signal to its default action, and the
    // empty set clears any blocked signals the test runner passed down.
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, and pid is only meaningful
    // when the call returns 0.
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? int(pid) : -1;
}

RunResult runRenderer(const std::vector<std::string>& args, const juce::File& workDir, double timeoutSeconds,
                      const std::string& stdoutPath, bool appendToStdout)
{
    RunResult result;
    // The capture files go next to the scratch folder, not inside it, so the tests that list the
    // folder's entries never see them.
    const juce::File outFile =
        workDir.getParentDirectory().getNonexistentChildFile(uniqueName("qv-stdout"), ".txt");
    const juce::File errFile =
        workDir.getParentDirectory().getNonexistentChildFile(uniqueName("qv-stderr"), ".txt");
    const std::string outPath = stdoutPath.empty() ? outFile.getFullPathName().toStdString() : stdoutPath;
    const std::string errPath = errFile.getFullPathName().toStdString();

    const pid_t pid = startRenderer(args, workDir, outPath, errPath, appendToStdout);
    // A process that never started leaves exitCode at -1 and both outputs empty.
    if (pid < 0) return result;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    for (;;)
    {
        // WNOHANG returns at once while the child still runs, so the loop can check the deadline
        // every 5 ms.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline)
        {
            // After a SIGKILL the blocking waitpid reaps the child, so no zombie is left. Setting
            // status to -1 keeps exitCode at -1 as the time-limit marker.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An exit reports its own code. A death by signal is reported as 128 plus the signal number,
    // as shells do: SIGTERM (15) gives 143.
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    // When a stdoutPath was given, outFile was never written, so `out` stays empty and the caller
    // reads that file itself.
    if (stdoutPath.empty()) result.out = outFile.loadFileAsString().toStdString();
    result.err = errFile.loadFileAsString().toStdString();
    // Deleting a file that was never created does nothing, so both calls are harmless on every
    // path.
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

ScratchFolder::ScratchFolder()
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getNonexistentChildFile(uniqueName("qv-cli-test"), "", false))
{
    // The name came from getNonexistentChildFile with no bracketed number added, and it carries
    // the process id.
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

std::vector<std::string> ScratchFolder::entriesOf(const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back(entry.getFile().getFileName().toStdString());
    // Sorted, so tests can compare listings with == whatever order the file system returns the
    // entries in.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> midiHeader(int format, int tracks, int division)
{
    // The chunk length is 6, and format, track count and division each follow as 16-bit big-endian
    // values, as the Standard MIDI File header lays them out.
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            uint8_t(format >> 8),
            uint8_t(format),
            uint8_t(tracks >> 8),
            uint8_t(tracks),
            uint8_t(division >> 8),
            uint8_t(division)};
}

std::vector<uint8_t> midiTrack(const std::vector<uint8_t>& events)
{
    // The length counts the events plus the 4 end-of-track bytes appended below: 8 event bytes
    // give a length of 12, and a 20-byte chunk.
    const auto n = uint32_t(events.size() + 4);
    std::vector<uint8_t> chunk;
    chunk.reserve(8 + n);
    for (uint8_t b : {uint8_t('M'), uint8_t('T'), uint8_t('r'), uint8_t('k'), uint8_t(n >> 24),
                      uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)})
        chunk.push_back(b);
    for (uint8_t b : events)
        chunk.push_back(b);
    for (uint8_t b : {0x00, 0xff, 0x2f, 0x00}) // end of track
        chunk.push_back(b);
    return chunk;
}

std::vector<uint8_t> concat(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

void writeBytes(const juce::File& file, const std::vector<uint8_t>& bytes)
{
    // Truncates any earlier contents. A failure to open or write is not reported; the test's later
    // reads are what would show it.
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace ostria::test
