/*
 * Turns command-line inputs into processor state: a listing of parameters with their defaults, one
 * ID=VALUE setting, a saved state blob, and Scala scale and keyboard mapping text loaded as the
 * tuning. Each function returns an empty string on success and otherwise a reason fit for a
 * one-line message, so the caller can stop at the first failure. A setting goes through a change
 * gesture and setValueNotifyingHost, the same path a host's automation takes. Files are read
 * through readRegularFile with a size cap per kind of file.
 */
#include "ProcessorSetup.h"

#include "FileAccess.h"
#include "Options.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ostria::cli
{

std::string parameterListing(OstriaViolinProcessor& processor)
{
    std::string text;
    for (auto* param : processor.getParameters())
    {
        // Only ranged parameters can map their normalised default back to a real value, so any
        // others are left out of the listing.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        if (ranged == nullptr) continue;
        const float normalised = ranged->getDefaultValue();
        // getDefaultValue is normalised to 0..1, and the listing shows the real value: on a linear
        // range of 20..20000, a default of 0.5 lists as 10010.
        const float value = ranged->convertFrom0to1(normalised);
        text += (ranged->paramID + "\t" + ranged->getName(1024) + "\t" + juce::String(value) + "\t" +
                 ranged->getText(normalised, 1024) + "\n")
                    .toStdString();
    }
    return text;
}

namespace
{
std::string applySettingOrExplain(OstriaViolinProcessor& processor, const std::string& setting)
{
    // With no '=', find gives npos, so substr takes the whole text as the id and the value is
    // empty.
    const size_t eq = setting.find('=');
    const std::string id = setting.substr(0, eq);
    const std::string valueText = eq == std::string::npos ? std::string() : setting.substr(eq + 1);
    auto* param = processor.parameterTree.getParameter(juce::String(id));
    if (param == nullptr) return "unknown parameter id '" + id + "' (see --list-params)";

    const auto& range = param->getNormalisableRange();
    float value = 0.0f;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(param))
    {
        const auto index = parseInteger(valueText);
        // A number is read as an index. Any other text is looked up by item name with letter case
        // ignored (indexOf's second argument), which gives -1 when the name is absent.
        int found = index ? int(*index) : choice->choices.indexOf(juce::String(valueText), true);
        // An index outside 0..size-1, such as 5 for a three-item choice, becomes -1 so that it is
        // reported like an unknown name.
        if (index && (*index < 0 || *index >= choice->choices.size())) found = -1;
        if (found < 0)
            return "'" + valueText + "' is no choice of " + id + " (give an index from 0 to " +
                   std::to_string(choice->choices.size() - 1) +
                   " or one of: " + choice->choices.joinIntoString(", ").toStdString() + ")";
        // A choice parameter's real range is its index range, so the index itself is the value
        // that convertTo0to1 expects.
        value = float(found);
    }
    else
    {
        const auto v = parseReal(valueText);
        if (!v) return "'" + valueText + "' is not a number (for " + id + ")";
        // Values outside the range are refused rather than clamped: 1.5 for a range of 0..1 fails
        // here.
        if (*v < range.start || *v > range.end)
            return id + " must lie from " + juce::String(range.start).toStdString() + " to " +
                   juce::String(range.end).toStdString() + ", got " + valueText;
        value = float(*v);
    }
    // The gesture bracket and the notifying setter make the change look like host automation to
    // anything listening on the parameter.
    param->beginChangeGesture();
    param->setValueNotifyingHost(param->convertTo0to1(value));
    param->endChangeGesture();
    return {};
}
} // namespace

std::string applySetting(OstriaViolinProcessor& processor, const std::string& setting)
{
    // The reason quotes the setting, which may hold anything a command line can.
    return oneLine(applySettingOrExplain(processor, setting));
}

std::string restoreStateFile(OstriaViolinProcessor& processor, const std::string& path)
{
    std::vector<uint8_t> blob;
    // A state is a few kilobytes; a larger file is something else.
    if (auto error = readRegularFile(path, size_t(16) << 20, blob, "a state file"); !error.empty())
        return error;
    // The processor's own rule decides, so that the renderer takes exactly the states a host would.
    if (blob.size() > size_t(std::numeric_limits<int>::max()) ||
        !processor.restoreState(blob.data(), int(blob.size())))
        return "'" + path + "' is not a saved state of this instrument";
    return {};
}

std::string loadTuningFiles(OstriaViolinProcessor& processor, const std::string& sclPath,
                            const std::string& kbmPath)
{
    // Tuning files are small text files; a megabyte is far more than any scale needs.
    constexpr size_t kMaxTuningBytes = size_t(1) << 20;
    TuningFiles files;
    // Pairs each path with the TuningFiles field it fills, so both files go through the same
    // reading and checks. An empty path leaves its field empty.
    const struct
    {
        const std::string& path;
        std::string& text;
    } inputs[] = {{sclPath, files.scl}, {kbmPath, files.kbm}};
    for (const auto& in : inputs)
    {
        if (in.path.empty()) continue;
        std::vector<uint8_t> bytes;
        if (auto error = readRegularFile(in.path, kMaxTuningBytes, bytes, "a tuning file"); !error.empty())
            return error;
        // A zero byte marks binary content, which is refused before the text reaches the tuning
        // parser.
        if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end())
            return "'" + in.path + "' is not a text file";
        in.text.assign(bytes.begin(), bytes.end());
        // An empty mapping file would read as no mapping at all.
        if (&in.path == &kbmPath && in.text.empty()) in.text = "\n";
    }
    // The tuning's name is the scale file's base name resolved against the working directory:
    // 'scales/just.scl' gives 'just'.
    const std::string name = juce::File::getCurrentWorkingDirectory()
                                 .getChildFile(juce::String(sclPath))
                                 .getFileNameWithoutExtension()
                                 .toStdString();
    const std::string error = processor.tuning.load(files, name);
    if (error.empty()) return {};
    const std::string scalePrefix = "scale: ", mapPrefix = "keyboard mapping: ";
    // tuning.load begins its reason with the file it concerns, and that prefix is replaced by the
    // file's path: "scale: ..." becomes "'x.scl' is not a usable Scala scale: ...".
    if (error.rfind(scalePrefix, 0) == 0)
        return oneLine("'" + sclPath + "' is not a usable Scala scale: " + error.substr(scalePrefix.size()));
    if (error.rfind(mapPrefix, 0) == 0)
        return oneLine("'" + kbmPath +
                       "' is not a usable keyboard mapping: " + error.substr(mapPrefix.size()));
    // A reason with neither prefix is passed on as it is, reduced to one line.
    return oneLine(error);
}

} // namespace ostria::cli
