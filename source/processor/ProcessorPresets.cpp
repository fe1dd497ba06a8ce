// Loading, applying and stepping presets, and the changed mark.
#include "OstriaViolinProcessor.h"

#include "OstriaData.h"
#include "ParameterIds.h"

#include <algorithm>

namespace ostria
{
// Factory presets come from the embedded JSON and user presets from disk. hostProgramIds then
// lists preset ids in menu order, leaving user presets out only when running as LV2.
void OstriaViolinProcessor::loadPresets()
{
    presetLibrary.loadFactoryPresets(
        juce::String::fromUTF8(OstriaData::factory_json, OstriaData::factory_jsonSize));
    refreshUserPresets();

    hostProgramIds.clear();
    for (const auto* preset : presetsInMenuOrder(presetLibrary))
        if (!preset->isUser || wrapperType != wrapperType_LV2) hostProgramIds.push_back(presetId(*preset));
}

// The folder times are read before the presets, so a file written while loading shows up as a
// changed time at the next check.
void OstriaViolinProcessor::refreshUserPresets()
{
    presetFolderTimes = readPresetFolderTimes();
    presetFolderReadAt = juce::Time::getCurrentTime();
    presetLibrary.loadUserPresets();
}

// The current folder's Presets child comes first, then each earlier folder's, in a fixed order so
// that two readings compare element by element.
std::vector<juce::Time> OstriaViolinProcessor::readPresetFolderTimes() const
{
    std::vector<juce::Time> times{presetLibrary.folder.getChildFile("Presets").getLastModificationTime()};
    for (const auto& earlier : presetLibrary.earlierFolders)
        times.push_back(earlier.getChildFile("Presets").getLastModificationTime());
    return times;
}

void OstriaViolinProcessor::refreshUserPresetsIfChanged()
{
    // File systems stamp times coarsely (a few milliseconds): a folder changed just before the last
    // reading may change again under the same time, so such a reading is never trusted.
    const auto recent = presetFolderReadAt - juce::RelativeTime::seconds(2.0);
    const bool racy = std::any_of(presetFolderTimes.begin(), presetFolderTimes.end(),
                                  [recent](juce::Time t) { return t >= recent; });
    if (racy || readPresetFolderTimes() != presetFolderTimes) refreshUserPresets();
}

UserPresetStore OstriaViolinProcessor::userPresetStore() const
{
    return UserPresetStore(presetLibrary.folder, presetLibrary.earlierFolders);
}

const Preset* OstriaViolinProcessor::userPresetFromFile(const juce::File& file) const
{
    for (const auto& preset : presetLibrary.userPresets)
        if (preset.file == file) return &preset;
    return nullptr;
}

// Values are stored in the parameter's own units, keyed by its id, and performance controls are
// left out.
Preset OstriaViolinProcessor::currentSettingsAsPreset(const std::string& name, PresetCategory category) const
{
    Preset preset;
    preset.name = name;
    preset.category = category;
    preset.isUser = true;
    for (auto* base : getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*>(base);
            param && !isPerformanceControl(param->getParameterID().toRawUTF8()))
            preset.params[param->getParameterID().toStdString()] = param->convertFrom0to1(param->getValue());
    return preset;
}

// Returns an empty string on success, else the store's error text. When overwriting, the old
// file's description and tags carry over, since the current settings hold neither.
juce::String OstriaViolinProcessor::saveUserPreset(const std::string& name, PresetCategory category,
                                                   const juce::File& replacing)
{
    auto preset = currentSettingsAsPreset(name, category);
    if (replacing != juce::File())
        if (const auto* old = userPresetFromFile(replacing))
        {
            preset.description = old->description;
            preset.tags = old->tags;
        }
    const auto store = userPresetStore();
    const auto outcome = replacing != juce::File() ? store.overwrite(replacing, std::move(preset))
                                                   : store.saveNew(std::move(preset));
    // On failure the current id, the changed mark and the library are left as they were.
    if (!outcome.ok()) return outcome.error;

    refreshUserPresets();
    // The id of what was written: the name as the file holds it, trimmed.
    currentPresetId = "user/" + cleanPresetName(name);
    presetDirty = false;
    if (onPresetChanged) onPresetChanged();
    return {};
}

// wasCurrent is taken before the rename because the file's id changes with it. The library is
// reread whatever the outcome, and the current id follows only when the store reports a new file.
juce::String OstriaViolinProcessor::renameUserPreset(const juce::File& file, const std::string& newName)
{
    const auto* preset = userPresetFromFile(file);
    if (preset == nullptr) return "The preset is no longer in the user preset folder";
    const bool wasCurrent = presetId(*preset) == std::string(currentPresetId);
    const auto outcome = userPresetStore().rename(file, *preset, newName);
    refreshUserPresets();
    if (outcome.file != juce::File() && wasCurrent)
    {
        currentPresetId = "user/" + cleanPresetName(newName);
        if (onPresetChanged) onPresetChanged();
    }
    return outcome.error;
}

juce::String OstriaViolinProcessor::deleteUserPreset(const juce::File& file)
{
    // Deleting the current preset leaves currentPresetId still naming it.
    const auto outcome = userPresetStore().remove(file);
    refreshUserPresets();
    return outcome.error;
}

void OstriaViolinProcessor::applyStartupPreset()
{
    if (const auto* preset = presetLibrary.findPreset("factory/Bright Live Player")) applyPreset(*preset);
}

// applyingPreset keeps parameterChanged from marking the preset changed during these writes. A
// parameter the preset lacks goes to its default, and a stored value outside the range is clamped
// first, so 1.5 on a 0 to 1 range sets 1. Each write sits in its own gesture for the host.
void OstriaViolinProcessor::applyPreset(const Preset& preset)
{
    applyingPreset = true;
    for (auto* base : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(base);
        if (param == nullptr || isPerformanceControl(param->getParameterID().toRawUTF8())) continue;

        float normalised = param->getDefaultValue();
        const auto found = preset.params.find(param->getParameterID().toStdString());
        if (found != preset.params.end())
        {
            const auto& range = param->getNormalisableRange();
            normalised = range.convertTo0to1(juce::jlimit(range.start, range.end, found->second));
        }
        param->beginChangeGesture();
        param->setValueNotifyingHost(normalised);
        param->endChangeGesture();
    }
    applyingPreset = false;

    currentPresetId = presetId(preset);
    presetDirty = false;
    if (onPresetChanged) onPresetChanged();
}

void OstriaViolinProcessor::stepPreset(int delta)
{
    const auto all = presetLibrary.allPresets();
    if (all.empty()) return;

    const auto n = static_cast<long long>(all.size());
    long long current = -1;
    const std::string currentId = currentPresetId;
    // When several presets share the current id, the last one counts.
    for (long long i = 0; i < n; ++i)
        if (presetId(*all[size_t(i)]) == currentId) current = i;

    // Wraps both ways; 64-bit so that any delta is safe.
    const long long next = current >= 0 ? (n + (current + delta) % n) % n : (delta <= 0 ? n - 1 : 0);
    applyPreset(*all[size_t(next)]);
}

void OstriaViolinProcessor::parameterChanged(const juce::String& parameterID, float)
{
    // Any thread, the audio thread during host automation: atomics only.
    if (applyingPreset.load() || isPerformanceControl(parameterID.toRawUTF8())) return;
    // Only the first change after a clean state raises presetChangePending; later ones find
    // presetDirty already set.
    if (!presetDirty.exchange(true)) presetChangePending.store(true);
}

// Returns true only when a change was pending, and the exchange clears it so each change is
// delivered once.
bool OstriaViolinProcessor::deliverPendingPresetChange()
{
    if (!presetChangePending.exchange(false)) return false;
    if (onPresetChanged) onPresetChanged();
    return true;
}

} // namespace ostria
