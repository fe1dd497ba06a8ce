#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "EngineDisplay.h"
#include "EngineParams.h"
#include "LockedString.h"
#include "ParameterIds.h"
#include "PresetLibrary.h"
#include "Realtime.h"
#include "TuningHolder.h"
#include "UserPresetStore.h"
#include "ViolinEngine.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace ostria
{

// The instrument's audio processor: parameters, presets, saved state and the engine.
// The code knows the instrument as Ostria (the namespace, the classes, the embedded data); the product's
// own name, Quillmere Violin, appears only where users, hosts and saved files meet it: the name hosts
// show, the saved state's tag ("QuillmereViolin", never renamed, or older states would not load) and the
// preset folder.
class OstriaViolinProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
{
  public:
    explicit OstriaViolinProcessor(juce::File presetFolder = defaultPresetFolder());
    ~OstriaViolinProcessor() override;

    // "Audio/Presets/Quillmere Audio/Quillmere Violin" in the user's configuration folder.
    static juce::File defaultPresetFolder();
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) OSTRIA_NONBLOCKING override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // setStateInformation's rule, reporting whether the blob was taken (false: nothing changed).
    bool restoreState(const void* data, int sizeInBytes);
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    // Message thread: calls onPresetChanged once if a change marked the preset changed since the last
    // call; true if it did. An open editor calls it on its display tick (with none open, nothing polls);
    // tests may call it directly.
    bool deliverPendingPresetChange();

    // Presets (message thread).
    void applyPreset(const Preset& preset);
    void stepPreset(int delta);
    // Construction steps: load the factory and user presets; apply the start-up preset.
    void loadPresets();
    void applyStartupPreset();

    // The player's own presets (message thread). Each change is written through userPresetStore(),
    // then the user list is read again; presets and pointers into the library taken before are stale.
    // The sound parameters' current values as a user preset of that name and category.
    Preset currentSettingsAsPreset(const std::string& name, PresetCategory category) const;
    // Saves the current values as a new preset file, or over `replacing` (a user preset's file) when
    // given; the saved preset becomes the current one, clean. Returns the error, empty on success.
    juce::String saveUserPreset(const std::string& name, PresetCategory category,
                                const juce::File& replacing = {});
    // Gives the user preset read from `file` a new name; it stays current if it was.
    juce::String renameUserPreset(const juce::File& file, const std::string& newName);
    // Deletes the user preset file; the current preset id stays as it was.
    juce::String deleteUserPreset(const juce::File& file);
    // Reads the user presets again, for files other programs added, changed or removed.
    void refreshUserPresets();
    // Reads them again only when a preset folder was changed since the last reading (cheap: one look at
    // each folder's time of change), as when the menu opens.
    void refreshUserPresetsIfChanged();
    UserPresetStore userPresetStore() const;
    // Ids of the host's programs, in the preset menu's order: every factory preset, and for hosts that
    // can take a list made at run time (not LV2, whose list is written into the bundle when it is built)
    // the user presets found when the processor was made.
    const std::vector<std::string>& programIds() const { return hostProgramIds; }

    // Fills the per-block snapshot from the parameter tree.
    void readEngineParams(EngineParams& out) const;
    // Called by the on-screen keyboard on the message thread; velocity 0 is a note-off.
    void pushKeyboardNote(int note, float velocity);
    // Any thread: the next block ends every sounding note, as MIDI "all notes off" does.
    void requestAllNotesOff() { allNotesOffRequested.store(true); }
    // The MIDI handling of one message on the audio thread.
    void handleMidi(const juce::MidiMessage& message);
    ViolinEngine* getEngine() { return engine.get(); }

    std::function<void()> onPresetChanged;
    juce::AudioProcessorValueTreeState parameterTree;
    PresetLibrary presetLibrary;
    std::atomic<float> uiScale{0.8f};
    std::atomic<bool> showKeys{true};
    juce::AudioDeviceManager* deviceManager = nullptr;
    std::function<void()> showAudioSettings;
    // A parameter's value as the framework holds it, for any thread.
    std::atomic<float>& rawValue(ParamIndex index) const { return *rawValues[size_t(index)]; }

    // Published for the editor (written by the audio thread).
    EngineDisplay display;

    // Scala tunings; the state carries the files' text.
    TuningHolder tuning;

    LockedString currentPresetId;
    std::atomic<bool> presetDirty{false};
    std::atomic<bool> applyingPreset{false};

  private:
    const Preset* userPresetFromFile(const juce::File& file) const;
    std::vector<std::string> hostProgramIds;
    std::vector<juce::Time> presetFolderTimes;
    juce::Time presetFolderReadAt;
    std::vector<juce::Time> readPresetFolderTimes() const;

    // Set by the parameter listener (any thread, the audio thread included) on a clean-to-dirty change
    // and taken by the message thread: posting a message from the listener would lock and allocate.
    std::atomic<bool> presetChangePending{false};
    void renderRange(float* left, float* right, int numSamples);
    // Passes the "mod_wheel" and "pitch_bend" parameters to the engine when they moved.
    void followWheels();

    struct KeyboardNote
    {
        int note = 0;
        float velocity = 0.0f;
    };
    // Single-producer (message thread), single-consumer (audio thread) ring of 64 slots.
    struct KeyboardNoteFifo
    {
        static constexpr int kSlots = 64;
        KeyboardNote slots[kSlots];
        std::atomic<int> readIndex{0}, writeIndex{0};
        bool push(KeyboardNote n);
        bool pop(KeyboardNote& n);
    };

    std::unique_ptr<ViolinEngine> engine;
    KeyboardNoteFifo keyboardNoteFifo;
    std::atomic<bool> allNotesOffRequested{false};
    float lastModWheel = -1.0f;
    float lastPitchBend = -2.0f;
    std::array<std::atomic<float>*, kNumParams> rawValues{};
    // Per parameter, the last finite value read: a host's automation can set a parameter to NaN, which
    // must never reach the engine's smoothers (audio thread only, besides construction).
    mutable std::array<float, kNumParams> lastFiniteValues{};
    float finiteValue(ParamIndex index) const;
    // The largest block prepareToPlay announced; larger blocks are rendered in pieces of this size.
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OstriaViolinProcessor)
};

} // namespace ostria
