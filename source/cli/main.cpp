// violin-render: plays a MIDI file (or one note) through the violin offline and writes a WAV file.
#include "FileAccess.h"
#include "MidiFileReader.h"
#include "Options.h"
#include "OstriaViolinProcessor.h"
#include "ProcessorSetup.h"
#include "Render.h"
#include "ViolinFacts.h"
#include "WavWriter.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace ostria::cli
{
namespace
{
// Larger files are no performance this renderer can play in reasonable time.
constexpr size_t kMaxMidiFileBytes = size_t(16) << 20;
// Below this peak (-140 dBFS) a render holds nothing anyone can hear.
constexpr float kSilence = 1e-7f;

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "violin-render: %s\n", oneLine(message).c_str());
    return code;
}

std::string readMidi(const std::string& path, MidiPerformance& performance)
{
    std::vector<uint8_t> bytes;
    if (auto error = readRegularFile(path, kMaxMidiFileBytes, bytes, "a MIDI file"); !error.empty())
        return error;
    const std::string error = parseMidiFile(bytes.data(), bytes.size(), performance);
    return error.empty() ? error : "'" + path + "' is not a usable MIDI file: " + error;
}

// The violin plays notes from its lowest open string to the top of the E string.
constexpr int kLowestNote = violin::kLowestNote;
constexpr int kHighestNote = violin::kHighestNote;

// Bow controls that leave the bow still until their controller rises above 0, with the message that
// raises it and what the player knows it as.
struct BowController
{
    int bowControl;
    uint8_t status, controller; // controller 0: channel pressure, which has no controller number
    const char* description;
};
constexpr BowController kBowControllers[] = {
    {2, 0xb0, 1, "the mod wheel (CC 1)"},
    {3, 0xb0, 2, "breath (CC 2)"},
    {5, 0xd0, 0, "aftertouch (channel pressure)"},
};

const BowController* waitingController(int bowControl)
{
    for (const auto& c : kBowControllers)
        if (c.bowControl == bowControl) return &c;
    return nullptr;
}

// "--note": the note, and for a bow control that waits for a controller, that controller raised to
// the note's velocity first, as a player would hold the wheel or blow while pressing the key.
MidiPerformance notePerformance(const NoteSpec& note, const BowController* controller)
{
    MidiPerformance p;
    if (controller != nullptr)
    {
        TimedMidiEvent raise{0.0, {controller->status, controller->controller, uint8_t(note.velocity)}, 3};
        if (controller->controller == 0) raise = {0.0, {controller->status, uint8_t(note.velocity), 0}, 2};
        p.events.push_back(raise);
    }
    p.events.push_back({0.0, {0x90, uint8_t(note.note), uint8_t(note.velocity)}, 3});
    p.events.push_back({note.seconds, {0x80, uint8_t(note.note), 0}, 3});
    p.lengthSeconds = note.seconds;
    return p;
}

// The likely reason why a performance rendered to silence, or an empty string.
std::string silenceCause(const MidiPerformance& performance, const std::optional<NoteSpec>& note,
                         OstriaViolinProcessor& processor)
{
    bool anyNote = false, playableNote = false;
    for (const TimedMidiEvent& e : performance.events)
        if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
        {
            anyNote = true;
            playableNote = playableNote || (e.bytes[1] >= kLowestNote && e.bytes[1] <= kHighestNote);
        }
    const std::string range =
        "the violin's range (" + std::to_string(kLowestNote) + " to " + std::to_string(kHighestNote) + ")";
    if (note && !playableNote) return "note " + std::to_string(note->note) + " lies outside " + range;
    if (!anyNote) return "the performance plays no note";
    if (!playableNote) return "no note of the performance lies in " + range;

    auto* bowParam =
        dynamic_cast<juce::AudioParameterChoice*>(processor.parameterTree.getParameter("bow_control"));
    const BowController* controller = bowParam != nullptr ? waitingController(bowParam->getIndex()) : nullptr;
    if (controller == nullptr) return {};
    if (controller->bowControl == 2 &&
        processor.parameterTree.getRawParameterValue("mod_wheel")->load() > 0.0f)
        return {};
    for (const TimedMidiEvent& e : performance.events)
    {
        const bool matches =
            (e.bytes[0] & 0xf0) == controller->status &&
            (controller->controller == 0 ? e.bytes[1] > 0
                                         : e.bytes[1] == controller->controller && e.bytes[2] > 0);
        if (matches) return {};
    }
    return "the bow control \"" + bowParam->getCurrentChoiceName().toStdString() + "\" waits for " +
           controller->description + ", which the performance never raises";
}

// Names of user presets come from their files and may hold control characters: listed with those
// escaped, so that every preset is one line, and found again under that spelling.
std::string printableId(const std::string& id)
{
    std::string out;
    for (const char c : id)
    {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (b < 0x20 || b == 0x7f)
        {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", b);
            out += hex;
        }
        else
            out += c;
    }
    return out;
}

const Preset* findPreset(const PresetLibrary& library, const std::string& id)
{
    if (const Preset* preset = library.findPreset(id)) return preset;
    for (const Preset* preset : library.allPresets())
        if (printableId(presetId(*preset)) == id) return preset;
    return nullptr;
}

std::string decibels(double linear)
{
    if (!(linear > 0.0)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", 20.0 * std::log10(linear));
    return text;
}

class ProgressBar
{
  public:
    explicit ProgressBar(bool shown) : enabled(shown) {}
    ~ProgressBar() { finish(); }
    // Clears the bar's line so that later output starts on a clean line.
    void finish()
    {
        if (enabled && lastPercent >= 0) std::fprintf(stderr, "\r%60s\r", "");
        lastPercent = -1;
        enabled = false;
    }
    void update(double fraction)
    {
        const int percent = int(fraction * 100.0);
        if (!enabled || percent == lastPercent) return;
        lastPercent = percent;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled,
                     "########################################", width - filled, "", percent);
        std::fflush(stderr);
    }

  private:
    bool enabled;
    int lastPercent = -1;
};

// The settings as a user preset file, as the instrument's own "Save As..." writes it.
std::string savePreset(const OstriaViolinProcessor& processor, const RenderOptions& options)
{
    auto category = PresetCategory::Classic;
    for (size_t i = 0; i < kPresetCategoryNames.size(); ++i)
        if (options.presetCategory == kPresetCategoryNames[i]) category = PresetCategory(i);
    const auto preset = processor.currentSettingsAsPreset(cleanPresetName(options.presetName), category);
    const auto text = presetFileText(preset);

    PendingFile out(options.savePresetFile);
    std::string error;
    if (!out.open(error)) return error;
    if (!out.write(text.data(), text.size()) || !out.commit(error))
        return error.empty() ? out.lastError() : error;
    if (options.note || !options.input.empty()) return {};
    std::fprintf(out.isStandardOutput() ? stderr : stdout, "%s: preset '%s' (%s)\n",
                 out.isStandardOutput() ? "standard output" : options.savePresetFile.c_str(),
                 printableId(preset.name).c_str(), categoryName(category));
    return {};
}

int run(const RenderOptions& options)
{
    // Standard output is named by the output itself; "/dev/stdout" finds the same file for the check.
    const std::string outputFile = options.output == "-" ? std::string("/dev/stdout") : options.output;
    const bool hasPerformance = options.note || !options.input.empty();
    const std::string presetFile =
        options.savePresetFile == "-" ? std::string("/dev/stdout") : options.savePresetFile;
    const std::string renderedOutput = hasPerformance ? outputFile : std::string();
    // An output must not overwrite another output or an input of the same run; --save-state may
    // update the state it started from.
    const struct
    {
        const char* output;
        const std::string& outputPath;
        const char* other;
        const std::string& otherPath;
    } clashes[] = {
        {"-o", outputFile, "--save-state", options.saveStateFile},
        {"-o", outputFile, "the MIDI file", options.input},
        {"-o", outputFile, "--state", options.stateFile},
        {"--save-state", options.saveStateFile, "the MIDI file", options.input},
        {"-o", outputFile, "--scl", options.sclFile},
        {"-o", outputFile, "--kbm", options.kbmFile},
        {"--save-state", options.saveStateFile, "--scl", options.sclFile},
        {"--save-state", options.saveStateFile, "--kbm", options.kbmFile},
        {"--save-preset", presetFile, "-o", renderedOutput},
        {"--save-preset", presetFile, "--save-state", options.saveStateFile},
        {"--save-preset", presetFile, "the MIDI file", options.input},
        {"--save-preset", presetFile, "--state", options.stateFile},
    };
    for (const auto& c : clashes)
        if (!c.outputPath.empty() && !c.otherPath.empty() && sameFile(c.outputPath, c.otherPath))
            return fail(kExitUsage, std::string(c.output) + " and " + c.other + " name the same file ('" +
                                        c.otherPath + "')");
    installCleanupOnSignals();

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File presetFolder =
        options.presetFolder
            ? juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(*options.presetFolder))
            : OstriaViolinProcessor::defaultPresetFolder();
    auto processor = std::make_unique<OstriaViolinProcessor>(presetFolder);

    if (options.listParams || options.listPresets)
    {
        if (options.listParams) std::fputs(parameterListing(*processor).c_str(), stdout);
        if (options.listPresets)
            for (const Preset* preset : processor->presetLibrary.allPresets())
                std::printf("%s\n", printableId(presetId(*preset)).c_str());
        return 0;
    }

    MidiPerformance performance;
    if (!options.note && hasPerformance)
        if (auto error = readMidi(options.input, performance); !error.empty())
            return fail(kExitInputOutput, error);

    if (!options.stateFile.empty())
        if (auto error = restoreStateFile(*processor, options.stateFile); !error.empty())
            return fail(kExitInputOutput, error);
    if (!options.sclFile.empty())
        if (auto error = loadTuningFiles(*processor, options.sclFile, options.kbmFile); !error.empty())
            return fail(kExitInputOutput, error);
    if (!options.preset.empty())
    {
        const Preset* preset = findPreset(processor->presetLibrary, options.preset);
        if (preset == nullptr)
            return fail(kExitUsage, "unknown preset '" + options.preset + "' (see --list-presets)");
        processor->applyPreset(*preset);
    }
    for (const std::string& setting : options.settings)
        if (auto error = applySetting(*processor, setting); !error.empty()) return fail(kExitUsage, error);

    if (!options.savePresetFile.empty())
    {
        if (auto error = savePreset(*processor, options); !error.empty())
            return fail(kExitInputOutput, error);
        if (!options.note && options.input.empty()) return 0;
    }

    if (options.note)
    {
        const int bowControl =
            int(std::lround(processor->parameterTree.getRawParameterValue("bow_control")->load()));
        const BowController* controller = waitingController(bowControl);
        // A mod wheel already set (--set mod_wheel, a state) is the player's choice: it drives the bow.
        if (controller != nullptr && bowControl == 2 &&
            processor->parameterTree.getRawParameterValue("mod_wheel")->load() > 0.0f)
            controller = nullptr;
        performance = notePerformance(*options.note, controller);
    }

    const uint64_t frames = framesFor(performance, options.tail, options.rate);
    if (frames > FloatWavWriter::kMaxFrames)
        return fail(options.note ? kExitUsage : kExitInputOutput,
                    "the render would last " + std::to_string(llround(double(frames) / options.rate)) +
                        " s, more than a WAV file can hold at " + std::to_string(options.rate) + " Hz");

    FloatWavWriter writer(options.output, options.rate, frames);
    std::string error;
    if (!writer.open(error)) return fail(kExitInputOutput, error);
    std::unique_ptr<PendingFile> stateOut;
    if (!options.saveStateFile.empty())
    {
        stateOut = std::make_unique<PendingFile>(options.saveStateFile);
        if (!stateOut->open(error)) return fail(kExitInputOutput, error);
    }

    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    RenderStats stats;
    error = renderPerformance(
        *processor, performance, options.rate, options.block, frames, writer,
        [&bar](double fraction) { bar.update(fraction); }, stats);
    bar.finish();
    if (!error.empty()) return fail(kExitInputOutput, error);

    if (stateOut)
    {
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        if (!stateOut->write(state.getData(), state.getSize()) || !stateOut->commit(error))
            return fail(kExitInputOutput, error.empty() ? stateOut->lastError() : error);
    }
    if (!writer.commit(error)) return fail(kExitInputOutput, error);

    const double seconds = double(stats.frames) / options.rate;
    const double rms = stats.frames > 0 ? std::sqrt(stats.sumSquares / (2.0 * double(stats.frames))) : 0.0;
    const double speed = stats.wallSeconds > 0.0 ? seconds / stats.wallSeconds : 0.0;
    // With the sound on standard output, the summary goes with the messages.
    std::FILE* summary = writer.isStandardOutput() ? stderr : stdout;
    const std::string name = writer.isStandardOutput() ? std::string("standard output") : options.output;
    std::fprintf(summary, "%s: %.2f s, %d Hz, peak %s dBFS, RMS %s dBFS, %.1fx real time\n", name.c_str(),
                 seconds, options.rate, decibels(stats.peak).c_str(), decibels(rms).c_str(), speed);

    if (stats.peak < kSilence)
    {
        const std::string cause = silenceCause(performance, options.note, *processor);
        std::fprintf(stderr, "violin-render: warning: the output is silent%s\n",
                     cause.empty() ? "" : (": " + cause).c_str());
    }
    return 0;
}
} // namespace
} // namespace ostria::cli

int main(int argc, char* argv[])
{
    using namespace ostria::cli;
    const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
    {
        std::fprintf(stderr, "violin-render: %s (see --help)\n", parsed.error.c_str());
        return kExitUsage;
    }
    if (parsed.options.help)
    {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    // Anything thrown (out of memory, a library's own failure) is one line and exit 1, like every error.
    try
    {
        return run(parsed.options);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "violin-render: %s\n", e.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "violin-render: unexpected failure\n");
    }
    return kExitInputOutput;
}
