// violin-render: plays a MIDI file (or one note) through the violin offline and writes a WAV file.
#include "MidiFileReader.h"
#include "Options.h"
#include "OstriaViolinProcessor.h"
#include "ProcessorSetup.h"
#include "Render.h"
#include "WavWriter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace ostria::cli
{
namespace
{
// Larger files are no performance this renderer can play in reasonable time.
constexpr std::uintmax_t kMaxMidiFileBytes = 16u << 20;

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "violin-render: %s\n", message.c_str());
    return code;
}

std::string readMidi(const std::string& path, MidiPerformance& performance)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return "cannot read '" + path + "': no such file";
    if (!std::filesystem::is_regular_file(path, ec)) return "cannot read '" + path + "': not a regular file";
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot read '" + path + "': " + ec.message();
    if (size > kMaxMidiFileBytes) return "'" + path + "' is too large for a MIDI file (more than 16 MiB)";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return "cannot read '" + path + "'";
    const std::string error = parseMidiFile(bytes.data(), bytes.size(), performance);
    return error.empty() ? error : "'" + path + "' is not a usable MIDI file: " + error;
}

MidiPerformance notePerformance(const NoteSpec& note)
{
    MidiPerformance p;
    TimedMidiEvent on{0.0, {0x90, uint8_t(note.note), uint8_t(note.velocity)}, 3};
    TimedMidiEvent off{note.seconds, {0x80, uint8_t(note.note), 0}, 3};
    p.events = {on, off};
    p.lengthSeconds = note.seconds;
    return p;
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

int run(const RenderOptions& options)
{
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
                std::printf("%s\n", presetId(*preset).c_str());
        return 0;
    }

    MidiPerformance performance;
    if (options.note)
        performance = notePerformance(*options.note);
    else if (auto error = readMidi(options.input, performance); !error.empty())
        return fail(kExitInputOutput, error);

    if (!options.stateFile.empty())
        if (auto error = restoreStateFile(*processor, options.stateFile); !error.empty())
            return fail(kExitInputOutput, error);
    if (!options.preset.empty())
    {
        const Preset* preset = processor->presetLibrary.findPreset(options.preset);
        if (preset == nullptr)
            return fail(kExitUsage, "unknown preset '" + options.preset + "' (see --list-presets)");
        processor->applyPreset(*preset);
    }
    for (const std::string& setting : options.settings)
        if (auto error = applySetting(*processor, setting); !error.empty()) return fail(kExitUsage, error);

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
            return fail(kExitInputOutput,
                        error.empty() ? "cannot write '" + options.saveStateFile + "'" : error);
    }
    if (!writer.commit(error)) return fail(kExitInputOutput, error);

    const double seconds = double(stats.frames) / options.rate;
    const double rms = stats.frames > 0 ? std::sqrt(stats.sumSquares / (2.0 * double(stats.frames))) : 0.0;
    const double speed = stats.wallSeconds > 0.0 ? seconds / stats.wallSeconds : 0.0;
    std::printf("%s: %.2f s, %d Hz, peak %s dBFS, RMS %s dBFS, %.1fx real time\n", options.output.c_str(),
                seconds, options.rate, decibels(stats.peak).c_str(), decibels(rms).c_str(), speed);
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
    return run(parsed.options);
}
