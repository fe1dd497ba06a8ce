// violin-snapshot: draws one of the editor's controls, with no display, into a PNG file.
//
//   violin-snapshot --component NAME [--scale S] -o FILE.png [--preset ID] [--set ID=VALUE]...
//                   [--note N]... [--preset-folder DIR]
//                   [--keys shown|hidden] [--settings] [--changed]
//
// The editor (--component editor) opens at the scale given (0.75 to 2), with its keyboard row shown or
// hidden, its settings page open, or its preset marked as changed.
//
// The processor starts as a new instance would (the start-up preset), then takes the preset and the
// parameter values given, plays the held notes for half a second, and the control's display ticks run as
// they would for about a second before the picture is taken.
#include "SnapshotTargets.h"
#include "editor/ModControl.h"
#include "editor/StringView.h"
#include "editor/Wheel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using ostria::OstriaViolinProcessor;

struct Options
{
    std::string component;
    float scale = 1.0f;
    juce::File output;
    std::string preset;
    std::vector<std::pair<juce::String, float>> values;
    std::vector<int> notes;
    juce::File presetFolder;
    std::optional<bool> keys;
    bool settings = false;
    bool changed = false;
    bool noOutput = false;
    bool copyNotice = false;
    juce::String tooltipOf, typeValueOf;
};

void usage(FILE* to)
{
    std::fprintf(to, "usage: violin-snapshot --component NAME [--scale S] -o FILE.png [--preset ID]\n"
                     "                       [--set ID=VALUE]... [--note N]... [--preset-folder DIR]\n"
                     "                       [--keys shown|hidden] [--settings] [--changed]\n"
                     "                       [--no-output] [--copy-notice] [--tooltip ID] [--type-value ID]\n"
                     "components:\n");
    for (const auto& t : ostria::snapshot::targets())
        std::fprintf(to, "  %-12s %s\n", t.name, t.description);
}

std::optional<float> number(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE")) return std::nullopt;
    const double v = trimmed.getDoubleValue();
    if (!std::isfinite(v)) return std::nullopt;
    return float(v);
}

// Parses the command line; on a wrong argument prints why and returns nothing.
std::optional<Options> parse(const juce::StringArray& args)
{
    Options o;
    const auto fail = [](const juce::String& why) -> std::optional<Options>
    {
        std::fprintf(stderr, "violin-snapshot: %s\n", why.toRawUTF8());
        return std::nullopt;
    };
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "--component" || a == "--scale" || a == "-o" || a == "--preset" || a == "--set" ||
             a == "--note" || a == "--preset-folder" || a == "--keys" || a == "--tooltip" ||
             a == "--type-value") &&
            !hasValue)
            return fail(a + " needs a value");
        if (a == "--component")
            o.component = args[++i].toStdString();
        else if (a == "--scale")
        {
            const auto s = number(args[++i]);
            if (!s || *s < 0.25f || *s > 4.0f) return fail("--scale takes a number from 0.25 to 4");
            o.scale = *s;
        }
        else if (a == "-o")
            o.output = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else if (a == "--preset")
            o.preset = args[++i].toStdString();
        else if (a == "--set")
        {
            const auto pair = args[++i];
            const auto value = number(pair.fromFirstOccurrenceOf("=", false, false));
            if (!pair.contains("=") || !value) return fail("--set takes ID=VALUE, got \"" + pair + "\"");
            o.values.emplace_back(pair.upToFirstOccurrenceOf("=", false, false).trim(), *value);
        }
        else if (a == "--note")
        {
            const auto n = number(args[++i]);
            if (!n || *n < 0.0f || *n > 127.0f || *n != float(int(*n)))
                return fail("--note takes a MIDI note number from 0 to 127");
            o.notes.push_back(int(*n));
        }
        else if (a == "--keys")
        {
            const auto v = args[++i];
            if (v != "shown" && v != "hidden") return fail("--keys takes shown or hidden");
            o.keys = v == "shown";
        }
        else if (a == "--settings")
            o.settings = true;
        else if (a == "--changed")
            o.changed = true;
        else if (a == "--no-output")
            o.noOutput = true;
        else if (a == "--copy-notice")
            o.copyNotice = true;
        else if (a == "--tooltip")
            o.tooltipOf = args[++i];
        else if (a == "--type-value")
            o.typeValueOf = args[++i];
        else if (a == "--preset-folder")
            o.presetFolder = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else
            return fail("unknown argument \"" + a + "\"");
    }
    if (o.component.empty()) return fail("--component is required");
    if (o.output == juce::File()) return fail("-o FILE.png is required");
    if (!o.output.hasFileExtension("png")) return fail("the output file must end in .png");
    return o;
}

void renderBlocks(OstriaViolinProcessor& processor, juce::AudioBuffer<float>& buffer, int blocks)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
        processor.processBlock(buffer, midi);
}

// Runs one display tick of every control in the tree that follows the audio thread's published values.
void tick(juce::Component& c)
{
    if (auto* wheel = dynamic_cast<ostria::Wheel*>(&c)) wheel->tick();
    if (auto* control = dynamic_cast<ostria::ModControl*>(&c)) control->tick();
    if (auto* view = dynamic_cast<ostria::StringView*>(&c)) view->tick();
    for (auto* child : c.getChildren())
        tick(*child);
}

int run(const Options& o)
{
    const ostria::snapshot::Target* target = nullptr;
    for (const auto& t : ostria::snapshot::targets())
        if (o.component == t.name) target = &t;
    if (target == nullptr)
    {
        std::fprintf(stderr, "violin-snapshot: unknown component \"%s\"\n", o.component.c_str());
        usage(stderr);
        return 2;
    }

    // Without --preset-folder no user presets are read, so the pictures do not depend on the machine.
    const auto folder = o.presetFolder != juce::File()
                            ? o.presetFolder
                            : juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("violin-snapshot-no-user-presets");
    // The editor is pictured as the standalone shows it (with the computer-keyboard help line).
    const bool isEditor = o.component == "editor";
    if (isEditor) juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    OstriaViolinProcessor processor(folder);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    if (!o.preset.empty())
    {
        const auto* preset = processor.presetLibrary.findPreset(o.preset);
        if (preset == nullptr)
        {
            std::fprintf(stderr, "violin-snapshot: no preset \"%s\"\n", o.preset.c_str());
            return 2;
        }
        processor.applyPreset(*preset);
    }
    for (const auto& [id, value] : o.values)
    {
        auto* parameter = processor.parameterTree.getParameter(id);
        if (parameter == nullptr)
        {
            std::fprintf(stderr, "violin-snapshot: no parameter \"%s\"\n", id.toRawUTF8());
            return 2;
        }
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 400; // four blocks per 30 Hz tick
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int note : o.notes)
        processor.pushKeyboardNote(note, 0.8f);
    renderBlocks(processor, buffer, 60); // half a second: the bow has settled

    // The editor scales itself: it opens at the scale kept in the processor and is drawn 1:1.
    if (isEditor) processor.uiScale = o.scale;
    if (o.keys) processor.showKeys = *o.keys;
    if (o.changed) processor.presetDirty = true;

    // A standalone whose device manager never opened a device: no sound card, no JACK server.
    juce::AudioDeviceManager noDevice;
    if (isEditor && o.noOutput) processor.deviceManager = &noDevice;

    auto component = target->make(processor);
    if (o.settings) ostria::snapshot::openSettingsPage(*component);
    if (o.copyNotice) ostria::snapshot::showCopyNotice(*component);
    component->setVisible(true);
    for (int t = 0; t < 30; ++t)
    {
        renderBlocks(processor, buffer, 4);
        tick(*component);
    }

    if (o.typeValueOf.isNotEmpty() && !ostria::snapshot::openValueEntry(*component, o.typeValueOf))
    {
        std::fprintf(stderr, "violin-snapshot: no knob or slider \"%s\" to type into\n",
                     o.typeValueOf.toRawUTF8());
        return 2;
    }
    if (o.tooltipOf.isNotEmpty() && !ostria::snapshot::showTooltip(*component, o.tooltipOf))
    {
        std::fprintf(stderr, "violin-snapshot: no control \"%s\" with a tooltip\n", o.tooltipOf.toRawUTF8());
        return 2;
    }

    const auto image =
        component->createComponentSnapshot(component->getLocalBounds(), true, isEditor ? 1.0f : o.scale);
    if (isEditor) processor.editorBeingDeleted(dynamic_cast<juce::AudioProcessorEditor*>(component.get()));
    component.reset();
    processor.deviceManager = nullptr;
    processor.releaseResources();

    o.output.getParentDirectory().createDirectory();
    o.output.deleteFile();
    juce::FileOutputStream stream(o.output);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
    {
        std::fprintf(stderr, "violin-snapshot: cannot write %s\n", o.output.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.contains("--help") || args.contains("-h"))
    {
        usage(stdout);
        return 0;
    }
    const auto options = parse(args);
    if (!options)
    {
        usage(stderr);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    return run(*options);
}
