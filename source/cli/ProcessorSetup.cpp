#include "ProcessorSetup.h"

#include "Options.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostria::cli
{

std::string parameterListing(OstriaViolinProcessor& processor)
{
    std::string text;
    for (auto* param : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        if (ranged == nullptr) continue;
        const float normalised = ranged->getDefaultValue();
        const float value = ranged->convertFrom0to1(normalised);
        text += (ranged->paramID + "\t" + ranged->getName(1024) + "\t" + juce::String(value) + "\t" +
                 ranged->getText(normalised, 1024) + "\n")
                    .toStdString();
    }
    return text;
}

std::string applySetting(OstriaViolinProcessor& processor, const std::string& setting)
{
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
        int found = index ? int(*index) : choice->choices.indexOf(juce::String(valueText), true);
        if (index && (*index < 0 || *index >= choice->choices.size())) found = -1;
        if (found < 0)
            return "'" + valueText + "' is no choice of " + id + " (give an index from 0 to " +
                   std::to_string(choice->choices.size() - 1) +
                   " or one of: " + choice->choices.joinIntoString(", ").toStdString() + ")";
        value = float(found);
    }
    else
    {
        const auto v = parseReal(valueText);
        if (!v) return "'" + valueText + "' is not a number (for " + id + ")";
        if (*v < range.start || *v > range.end)
            return id + " must lie from " + juce::String(range.start).toStdString() + " to " +
                   juce::String(range.end).toStdString() + ", got " + valueText;
        value = float(*v);
    }
    param->beginChangeGesture();
    param->setValueNotifyingHost(param->convertTo0to1(value));
    param->endChangeGesture();
    return {};
}

namespace
{
// The framework's XML parser misbehaves on some malformed input (invalid UTF-8, processing
// instructions inside elements, extreme nesting). A state of this instrument is a short single-line
// document: valid UTF-8, one declaration at the start, a few dozen elements.
bool isPlausibleStateXml(const char* text, size_t size)
{
    size_t tags = 0;
    for (size_t i = 0; i < size;)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '<')
        {
            if (++tags > 4096) return false;
            if (i + 1 < size && text[i + 1] == '?' && i != 0) return false;
        }
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        const int extra = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : -1;
        if (extra < 0 || c == 0xc0 || c == 0xc1 || c > 0xf4 || i + size_t(extra) >= size) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        i += size_t(extra) + 1;
    }
    return true;
}
} // namespace

std::string restoreStateFile(OstriaViolinProcessor& processor, const std::string& path)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    juce::MemoryBlock blob;
    if (!file.existsAsFile() || !file.loadFileAsData(blob)) return "cannot read state file '" + path + "'";
    // The framework's wrapper starts with the bytes "VC2!"; the XML root names the instrument.
    const bool magic = blob.getSize() > 8 && std::memcmp(blob.getData(), "VC2!", 4) == 0;
    if (magic)
    {
        const auto* bytes = static_cast<const char*>(blob.getData());
        const uint32_t stored = uint32_t(uint8_t(bytes[4])) | uint32_t(uint8_t(bytes[5])) << 8 |
                                uint32_t(uint8_t(bytes[6])) << 16 | uint32_t(uint8_t(bytes[7])) << 24;
        const size_t textSize = std::min(size_t(stored), blob.getSize() - 8);
        if (!isPlausibleStateXml(bytes + 8, textSize))
            return "'" + path + "' is not a saved state of this instrument";
    }
    const auto xml =
        magic ? juce::AudioProcessor::getXmlFromBinary(blob.getData(), int(blob.getSize())) : nullptr;
    if (xml == nullptr || !xml->hasTagName(processor.parameterTree.state.getType()))
        return "'" + path + "' is not a saved state of this instrument";
    processor.setStateInformation(blob.getData(), int(blob.getSize()));
    return {};
}

} // namespace ostria::cli
