// A small VST3 host on the framework's plug-in hosting: loads a bundle by path, reports what a host
// sees (factory entry, buses, parameters) and plays one note through it offline.
//   vst3_host <bundle.vst3> <MIDI note> [--get-state FILE] [--set-state FILE]
// --get-state writes the component's state as the plug-in hands it to a host; --set-state hands the
// bytes of FILE to the component's setState before the note is played, as a host restoring a project
// does, and prints "set state: taken" or "set state: refused".
// With QV_OVERSIZE_BLOCKS=1 in the environment it renders blocks four times as large as it announced.
// Prints "key: value" lines; the last is "pitch: <Hz>" of the note from 0.5 s to 1.5 s.
// Exit status 1 when the bundle cannot be loaded or a state file cannot be read or written, 2 on a
// usage error.

#include "Pitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow", "-Wunused-parameter", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <iostream>
#include <optional>
#include <vector>

namespace
{
Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            component = static_cast<Steinberg::Vst::IComponent*>(client.getIComponentPtr());
        }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.component;
}

bool writeState(juce::AudioPluginInstance& plugin, const juce::File& file)
{
    auto* component = componentOf(plugin);
    Steinberg::MemoryStream stream;
    if (component == nullptr || component->getState(&stream) != Steinberg::kResultOk) return false;
    return file.replaceWithData(stream.getData(), size_t(stream.getSize()));
}

// The result of the component's setState; nullopt when the file cannot be read.
std::optional<Steinberg::tresult> setState(juce::AudioPluginInstance& plugin, const juce::File& file)
{
    auto* component = componentOf(plugin);
    juce::MemoryBlock bytes;
    if (component == nullptr || !file.loadFileAsData(bytes)) return std::nullopt;
    Steinberg::MemoryStream stream(bytes.getData(), Steinberg::TSize(bytes.getSize()));
    return component->setState(&stream);
}
} // namespace

int main(int argc, char** argv)
{
    juce::File getStateFile, setStateFile;
    bool usage = argc < 3 || argc % 2 == 0;
    for (int i = 3; !usage && i + 1 < argc; i += 2)
    {
        const juce::String option(argv[i]);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]);
        if (option == "--get-state")
            getStateFile = file;
        else if (option == "--set-state")
            setStateFile = file;
        else
            usage = true;
    }
    if (usage)
    {
        std::cerr << "usage: vst3_host <bundle.vst3> <MIDI note> [--get-state FILE] [--set-state FILE]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::String(argv[1]));
    if (types.isEmpty())
    {
        std::cerr << "no VST3 plug-in in " << argv[1] << "\n";
        return 1;
    }
    const auto& d = *types[0];
    std::cout << "name: " << d.name << "\nvendor: " << d.manufacturerName << "\ncategory: " << d.category
              << "\nversion: " << d.version << "\ninstrument: " << (d.isInstrument ? "yes" : "no") << "\n";

    constexpr double rate = 48000.0;
    int block = 512;
    juce::String error;
    auto plugin = format.createInstanceFromDescription(d, rate, block, error);
    if (plugin == nullptr)
    {
        std::cerr << "cannot load: " << error << "\n";
        return 1;
    }
    for (const bool input : {true, false})
        for (int b = 0; b < plugin->getBusCount(input); ++b)
            if (auto* bus = plugin->getBus(input, b))
                std::cout << (input ? "input bus: " : "output bus: ") << bus->getName() << " "
                          << bus->getNumberOfChannels() << (bus->isEnabled() ? "" : " disabled") << "\n";
    std::cout << "midi input: " << (plugin->acceptsMidi() ? "yes" : "no") << "\n";
    const auto& params = plugin->getParameters();
    std::cout << "parameters: " << params.size() << "\n";
    for (auto* p : params)
        std::cout << "parameter: " << p->getName(64) << " = " << p->getCurrentValueAsText() << "\n";

    if (getStateFile != juce::File() && !writeState(*plugin, getStateFile))
    {
        std::cerr << "cannot write the state to " << getStateFile.getFullPathName() << "\n";
        return 1;
    }
    if (setStateFile != juce::File())
    {
        const auto result = setState(*plugin, setStateFile);
        if (!result.has_value())
        {
            std::cerr << "cannot read " << setStateFile.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "set state: " << (*result == Steinberg::kResultOk ? "taken" : "refused") << "\n";
    }

    plugin->setPlayConfigDetails(0, 2, rate, block);
    plugin->prepareToPlay(rate, block);
    // QV_OVERSIZE_BLOCKS=1: blocks four times as large as announced, a breach of contract some hosts commit.
    if (juce::SystemStats::getEnvironmentVariable("QV_OVERSIZE_BLOCKS", {}) == "1") block *= 4;
    juce::AudioBuffer<float> buffer(2, block);
    std::vector<float> mono;
    const int note = juce::String(argv[2]).getIntValue();
    for (int done = 0; done < static_cast<int>(2.0 * rate); done += block)
    {
        juce::MidiBuffer midi;
        if (done == 0) midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
        buffer.clear();
        plugin->processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            mono.push_back(0.5f * (buffer.getSample(0, i) + buffer.getSample(1, i)));
    }
    plugin->releaseResources();
    // A wide search range: a wrong octave or string must show as a wrong pitch.
    std::cout << "pitch: " << ostria::test::medianPitchHz(mono, rate, 0.5, 1.5, 80.0, 4000.0) << "\n";
    return 0;
}
