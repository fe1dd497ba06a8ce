// Small helper for the end-to-end scripts: reads what the running program left behind.
//   e2e_tool pitch <file.wav> <startSec> <endSec>   prints "<median pitch Hz> <rms dBFS> <peak>"
//   e2e_tool notes <file.wav> <Hz>...               for each expected pitch, the seconds of 0.1 s frames
//                                                    within 30 cents of it; then the seconds of frames
//                                                    with a pitch more than 50 cents from all of them
//   e2e_tool onsets <file.wav>                      the number of attacks: 10 ms frames whose level
//                                                    rises 12 dB above the quietest of the 100 ms before
//                                                    and above -50 dBFS (a pluck, a new bow stroke)
//   e2e_tool state <settings file> [param id...]     prints the saved processor state's preset and
//                                                    the values of the given parameters
//   e2e_tool seed <settings file> <preset id> <uiScale>  writes a saved state with that preset applied
//                                                    and that editor scale into the settings file
//   e2e_tool jack-reclaim                            frees the JACK server slots held by servers that
//                                                    have died (see reclaimJackServerSlots)
//   e2e_tool layout                                  the editor's points the scripts click, one
//                                                    "<name> <x> <y>" a line in the editor's logical
//                                                    units (see editorPoints); exit status 1 when one
//                                                    misses what it names
// Exit status 2 on a usage error, 1 when the input cannot be read.

#include "EditorContent.h"
#include "EditorLayout.h"
#include "OstriaViolinProcessor.h"
#include "ParameterIds.h"
#include "Pitch.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Mono mix of every channel of a WAV file, so a note on either side counts.
bool readMono(const juce::File& file, std::vector<float>& mono, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        return false;
    }
    const int n = static_cast<int>(reader->lengthInSamples);
    const int channels = static_cast<int>(reader->numChannels);
    juce::AudioBuffer<float> buffer(channels, n);
    reader->read(&buffer, 0, n, 0, true, true);
    mono.assign(static_cast<size_t>(n), 0.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            mono[static_cast<size_t>(i)] += buffer.getSample(c, i) / channels;
    rate = reader->sampleRate;
    return true;
}

int onsetsCommand(const juce::File& file)
{
    std::vector<float> mono;
    double rate = 0.0;
    if (!readMono(file, mono, rate)) return 1;
    const size_t frame = static_cast<size_t>(rate * 0.01);
    std::vector<double> db;
    for (size_t start = 0; frame > 0 && start + frame <= mono.size(); start += frame)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            sum += double(mono[i]) * double(mono[i]);
        db.push_back(10.0 * std::log10(sum / double(frame) + 1e-20));
    }
    int onsets = 0;
    size_t lastOnset = 0;
    for (size_t k = 1; k < db.size(); ++k)
    {
        double quietest = db[k - 1];
        for (size_t j = k >= 10 ? k - 10 : 0; j < k; ++j)
            quietest = std::min(quietest, db[j]);
        // One attack spans a few rising frames; count it once.
        if (db[k] > -50.0 && db[k] > quietest + 12.0 && (onsets == 0 || k > lastOnset + 10))
        {
            ++onsets;
            lastOnset = k;
        }
    }
    std::cout << onsets << "\n";
    return 0;
}

int notesCommand(const juce::File& file, const std::vector<double>& expected)
{
    std::vector<float> mono;
    double rate = 0.0;
    if (!readMono(file, mono, rate)) return 1;
    constexpr double frameSec = 0.1;
    std::vector<double> seconds(expected.size(), 0.0);
    double stray = 0.0;
    const double length = static_cast<double>(mono.size()) / rate;
    for (double t = 0.0; t + frameSec <= length; t += frameSec)
    {
        const double hz = ostria::test::medianPitchHz(mono, rate, t, t + frameSec, 80.0, 4000.0);
        if (hz <= 0.0) continue;
        bool near = false;
        for (size_t k = 0; k < expected.size(); ++k)
        {
            const double cents = std::abs(ostria::test::centsBetween(hz, expected[k]));
            if (cents <= 30.0) seconds[k] += frameSec;
            near = near || cents <= 50.0;
        }
        if (!near) stray += frameSec;
    }
    for (const double s : seconds)
        std::cout << s << " ";
    std::cout << stray << "\n";
    return 0;
}

int pitchCommand(const juce::File& file, double startSec, double endSec)
{
    std::vector<float> mono;
    double rate = 0.0;
    if (!readMono(file, mono, rate)) return 1;
    const int n = static_cast<int>(mono.size());
    const int from = juce::jlimit(0, n, static_cast<int>(startSec * rate));
    const int to = juce::jlimit(from, n, static_cast<int>(endSec * rate));
    double sum = 0.0;
    float peak = 0.0f;
    bool finite = true;
    for (int i = from; i < to; ++i)
    {
        const float v = mono[static_cast<size_t>(i)];
        finite = finite && std::isfinite(v);
        sum += static_cast<double>(v) * v;
        peak = std::max(peak, std::abs(v));
    }
    const double rms = to > from ? std::sqrt(sum / (to - from)) : 0.0;
    // A wide search range: an octave or string error must show as a wrong pitch, not as no pitch.
    const double hz = ostria::test::medianPitchHz(mono, rate, startSec, endSec, 80.0, 4000.0);
    std::cout << hz << " " << (rms > 0.0 ? 20.0 * std::log10(rms) : -200.0) << " " << (finite ? peak : -1.0f)
              << "\n";
    return 0;
}

int stateCommand(const juce::File& file, const juce::StringArray& ids)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings(file, options);
    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding(settings.getValue("filterState")) || blob.getSize() == 0)
    {
        std::cerr << "no filterState in " << file.getFullPathName() << "\n";
        return 1;
    }
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (xml == nullptr)
    {
        std::cerr << "filterState is not a state blob\n";
        return 1;
    }
    std::cout << "preset=" << xml->getStringAttribute("preset")
              << " uiScale=" << xml->getStringAttribute("uiScale")
              << " showKeys=" << xml->getStringAttribute("showKeys");
    for (const auto& id : ids)
    {
        juce::String value = "missing";
        for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
            if (param->getStringAttribute("id") == id) value = param->getStringAttribute("value");
        std::cout << " " << id << "=" << value;
    }
    std::cout << "\n";
    return 0;
}
int seedCommand(const juce::File& file, const juce::String& presetId, float scale)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ostria::OstriaViolinProcessor processor(juce::File::createTempFile("no-presets"));
    const auto* preset = processor.presetLibrary.findPreset(presetId.toStdString());
    if (preset == nullptr)
    {
        std::cerr << "no preset " << presetId << "\n";
        return 1;
    }
    processor.applyPreset(*preset);
    processor.uiScale = scale;
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);

    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings(file, options);
    settings.setValue("filterState", blob.toBase64Encoding());
    return settings.save() ? 0 : 1;
}
// The points of the editor that the scripts click or measure, in the editor's logical units (a script
// scales them and adds the window's frame): from the editor's layout and, for the on-screen keyboard,
// from the editor itself laid out with its keyboard row shown, so that a script follows any change of
// the face.
using NamedPoints = std::vector<std::pair<juce::String, juce::Point<int>>>;

// A4 on the on-screen keyboard: the middle of its white key in whole units, 11 units above its lower
// edge, below the black keys on either side.
juce::Point<int> pointOnA4(const ostria::RangeKeyboard& keyboard)
{
    const auto key = keyboard.getRectangleForKey(69) + keyboard.getPosition().toFloat();
    return {int(key.getX()) + int(key.getWidth()) / 2, int(key.getBottom()) - 11};
}

NamedPoints editorPoints(const ostria::EditorContent& content)
{
    namespace layout = ostria::layout;
    NamedPoints points{
        {"size", {content.getWidth(), content.getHeight()}},
        {"presetPill", layout::presetPill.getCentre()},
        // The pop-up menus open under the control that opens them: a script finds an item from there.
        {"presetMenu", layout::presetName.getBottomLeft()},
        {"bowControlBox", layout::bowControlBox.getCentre()},
        {"bowControlMenu", layout::bowControlBox.getBottomLeft()},
        {"arco", layout::articulationButton(0).getCentre()},
        {"pizzicato", layout::articulationButton(1).getCentre()},
        {"harmonics", layout::articulationButton(2).getCentre()},
        {"allNotesOff", layout::allNotesOff.getCentre()},
        {"keyA4", pointOnA4(content.keyboard)},
        // Where the pointer rests between actions: the bare art band under the bowing panel, left of the
        // output notice, where a click does nothing.
        {"rest", {200, 380}}};
    const auto knobs = ostria::parametersAt(ostria::FacePlace::mainKnob);
    for (size_t i = 0; i < knobs.size(); ++i)
        points.emplace_back(juce::String("knob:") + knobs[i]->id,
                            layout::knobColumn(int(i), int(knobs.size())).knob.getCentre());
    return points;
}

// Whether every point lies where its name says in the editor as laid out: each control's point on that
// control, A4's on A4's white key clear of the black keys beside it, the resting point on no control.
bool pointsHitTheirControls(ostria::EditorContent& content, const NamedPoints& points)
{
    std::vector<std::pair<juce::String, juce::Component*>> controls = {
        {"presetPill", &content.presetButton},
        {"bowControlBox", &content.bowControlBox},
        {"arco", &content.arcoButton},
        {"pizzicato", &content.pizzicatoButton},
        {"harmonics", &content.harmonicsButton},
        {"allNotesOff", &content.allNotesOffButton},
        {"keyA4", &content.keyboard},
        {"rest", &content}};
    for (auto& knob : content.knobs)
        controls.emplace_back("knob:" + knob->slider.getComponentID(), &knob->slider);

    content.setVisible(true);
    for (const auto& [name, control] : controls)
    {
        const auto it = std::find_if(points.begin(), points.end(), [&](auto& p) { return p.first == name; });
        auto* found = it != points.end() ? content.getComponentAt(it->second) : nullptr;
        // The resting point is on none of the content's controls: on the content itself, or on the art
        // band, which paints behind the controls and takes no clicks.
        const bool hit = found == control ||
                         (found != nullptr &&
                          (control == &content ? found == &content.artBand : control->isParentOf(found)));
        if (!hit)
        {
            std::cerr << "the point " << name << " is not on its control\n";
            return false;
        }
    }
    const auto& keyboard = content.keyboard;
    const auto onKey = (pointOnA4(keyboard) - keyboard.getPosition()).toFloat();
    if (!keyboard.getRectangleForKey(69).contains(onKey) || keyboard.getRectangleForKey(68).contains(onKey) ||
        keyboard.getRectangleForKey(70).contains(onKey))
    {
        std::cerr << "the point keyA4 is not on A4's white key\n";
        return false;
    }
    return true;
}

int layoutCommand()
{
    juce::ScopedJuceInitialiser_GUI gui;
    ostria::OstriaViolinProcessor processor(juce::File::createTempFile("no-presets"));
    processor.showKeys = true;
    auto content = std::make_unique<ostria::EditorContent>(processor);
    const auto points = editorPoints(*content);
    if (!pointsHitTheirControls(*content, points)) return 1;
    for (const auto& [name, p] : points)
        std::cout << name << " " << p.x << " " << p.y << "\n";
    return 0;
}

// JACK keeps the servers of a machine in a shared registry with eight slots. A server that dies
// without closing (killed hard, or crashed) keeps its slot, and JACK only gives a slot back when a
// server of the same name starts again; once eight dead servers hold them, no new server starts
// ("Too many servers already active"). This frees the slots whose process is gone. The registry's
// header is checked first; anything unexpected leaves it untouched.
int reclaimJackServerSlots()
{
    constexpr std::uint32_t kMagic = 0x4a41434b; // "JACK"
    constexpr int kServerSlots = 8;
    constexpr std::size_t kHeaderFields = 6 * sizeof(std::uint32_t);

    const int fd = shm_open("/jack-shm-registry", O_RDWR, 0);
    if (fd < 0)
    {
        std::cout << "no JACK registry\n";
        return 0;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < kHeaderFields)
    {
        close(fd);
        std::cerr << "unreadable JACK registry\n";
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
    {
        std::cerr << "cannot map the JACK registry: " << std::strerror(errno) << "\n";
        return 1;
    }

    auto* bytes = static_cast<unsigned char*>(mapped);
    std::uint32_t header[6];
    std::memcpy(header, bytes, sizeof(header));
    const std::uint32_t headerLength = header[4];
    const std::size_t slotLength = (headerLength - kHeaderFields) / kServerSlots;
    const bool known = header[0] == kMagic && headerLength <= size && headerLength > kHeaderFields &&
                       (headerLength - kHeaderFields) % kServerSlots == 0 && slotLength > sizeof(pid_t) + 1;
    int freed = 0;
    if (known)
    {
        for (int slot = 0; slot < kServerSlots; ++slot)
        {
            unsigned char* entry = bytes + kHeaderFields + static_cast<std::size_t>(slot) * slotLength;
            pid_t pid = 0;
            std::memcpy(&pid, entry, sizeof(pid));
            if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            {
                std::memset(entry, 0, slotLength);
                ++freed;
            }
        }
    }
    munmap(mapped, size);
    if (!known)
    {
        std::cerr << "the JACK registry has an unknown layout; left alone\n";
        return 1;
    }
    std::cout << "freed " << freed << " JACK server slot(s) of dead servers\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const juce::StringArray args(argv + 1, argc - 1);
    if (args.size() == 4 && args[0] == "pitch")
        return pitchCommand(juce::File(args[1]), args[2].getDoubleValue(), args[3].getDoubleValue());
    if (args.size() >= 3 && args[0] == "notes")
    {
        std::vector<double> expected;
        for (int i = 2; i < args.size(); ++i)
            expected.push_back(args[i].getDoubleValue());
        return notesCommand(juce::File(args[1]), expected);
    }
    if (args.size() == 2 && args[0] == "onsets") return onsetsCommand(juce::File(args[1]));
    if (args.size() >= 2 && args[0] == "state")
    {
        juce::StringArray ids(args);
        ids.removeRange(0, 2);
        return stateCommand(juce::File(args[1]), ids);
    }
    if (args.size() == 4 && args[0] == "seed")
        return seedCommand(juce::File(args[1]), args[2], args[3].getFloatValue());
    if (args.size() == 1 && args[0] == "jack-reclaim") return reclaimJackServerSlots();
    if (args.size() == 1 && args[0] == "layout") return layoutCommand();
    std::cerr
        << "usage: e2e_tool pitch <file.wav> <startSec> <endSec> | notes <file.wav> <Hz>... | onsets "
           "<file.wav> | state <settings file> [param id...] | seed <settings file> <preset id> <uiScale> "
           "| jack-reclaim | layout\n";
    return 2;
}
