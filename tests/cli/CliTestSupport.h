#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostria::test
{

struct RunResult
{
    int exitCode = -1; // -1: killed after the time limit or failed to start
    std::string out, err;
};

// The renderer under test: the build's own, or the program named by the environment variable
// QV_VIOLIN_RENDER (to run these tests against another build).
std::string rendererPath();

// Runs violin-render with the arguments, in `workDir`, capturing stdout and stderr separately. With
// `stdoutPath` set, standard output goes to that file instead (and `out` stays empty), appended to it
// as ">>" does with `appendToStdout`.
RunResult runRenderer(const std::vector<std::string>& args, const juce::File& workDir,
                      double timeoutSeconds = 120, const std::string& stdoutPath = {},
                      bool appendToStdout = false);

// Starts violin-render in `workDir` with stdout and stderr going to the files given (stdout truncated,
// or opened for appending), stdin from /dev/null and every signal at its default action. Returns the
// process id, or -1.
int startRenderer(const std::vector<std::string>& args, const juce::File& workDir,
                  const std::string& stdoutPath, const std::string& stderrPath, bool appendToStdout = false);

// A fresh empty folder, deleted with its contents at the end of the test.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File file(const char* name) const { return folder.getChildFile(name); }
    // Names of all entries, hidden ones included.
    std::vector<std::string> entries() const { return entriesOf(folder); }
    static std::vector<std::string> entriesOf(const juce::File& folder);
    juce::File folder;
};

// Standard MIDI file pieces.
std::vector<uint8_t> midiHeader(int format, int tracks, int division);
std::vector<uint8_t> midiTrack(const std::vector<uint8_t>& events); // adds the end-of-track event
std::vector<uint8_t> concat(std::vector<std::vector<uint8_t>> parts);
void writeBytes(const juce::File& file, const std::vector<uint8_t>& bytes);

} // namespace ostria::test
