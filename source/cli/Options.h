#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostria::cli
{

// Exit codes: usage errors (the command line) and input/output errors (files).
constexpr int kExitUsage = 2;
constexpr int kExitInputOutput = 1;

struct NoteSpec
{
    int note = 60;
    int velocity = 100;
    double seconds = 2.0;
};

struct RenderOptions
{
    std::string input;                       // MIDI file; empty when --note is used
    std::optional<NoteSpec> note;            // --note
    std::string output = "out.wav";          // -o
    int rate = 48000;                        // --rate, Hz
    int block = 512;                         // --block, samples
    double tail = 2.0;                       // --tail, seconds after the last event
    std::vector<std::string> settings;       // --set ID=VALUE, in order
    std::string preset;                      // --preset
    std::optional<std::string> presetFolder; // --preset-folder
    std::string stateFile;                   // --state
    std::string saveStateFile;               // --save-state
    std::string sclFile, kbmFile;            // --scl, --kbm
    std::string savePresetFile;              // --save-preset
    std::string presetName;                  // --name, with --save-preset
    std::string presetCategory = "Classic";  // --category, with --save-preset
    bool listParams = false;
    bool listPresets = false;
    bool quiet = false;
    bool help = false;
};

struct ParseResult
{
    RenderOptions options;
    std::string error; // empty when the command line is usable
};

ParseResult parseOptions(const std::vector<std::string>& args);
// Messages are one line: control characters quoted from an argument are shown as '?'.
std::string oneLine(std::string message);
std::string usageText();

// Strict number parsing: the whole text must be the number, finite.
std::optional<double> parseReal(const std::string& text);
std::optional<long long> parseInteger(const std::string& text);

} // namespace ostria::cli
