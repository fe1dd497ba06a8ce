/*
 * Tests how the processor applies and steps presets and tracks whether the current preset has been
 * changed. applyPreset and stepPreset set currentPresetId, clear presetDirty and raise the
 * fixture's presetChangedCalls by one. A sound-parameter change after a preset sets presetDirty at
 * once, but the editor callback runs only when the fixture's deliverAsyncUpdate hands over the
 * pending update, and only for the first change. mod_wheel and pitch_bend never mark the preset
 * changed. Stepping walks 27 factory presets followed by the user presets and wraps both ways.
 */
#include "../presets/ProcessorFixture.h"

#include <climits>
#include <thread>

namespace juce
{
// The framework's Linux message loop step (not in its public headers): dispatches one pending message.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace ostria
{
namespace
{
// Adds to the shared fixture a helper that changes contact from a second thread.
class PresetApply : public testing::ProcessorFixture
{
  protected:
    // A hundred changes of "contact" from a thread other than the message thread, as a host's
    // automation makes them on its audio thread.
    void changeContactOnAnotherThread()
    {
        // i % 10 cycles through ten values, so successive calls keep changing the value. The
        // thread is joined before returning, so all changes have happened when the test looks, and
        // only the editor update can still be pending.
        std::thread audio(
            [this]
            {
                for (int i = 0; i < 100; ++i)
                    set("contact", float(i % 10) / 10.0f);
            });
        audio.join();
    }
};

// Every parameter id except mod_wheel and pitch_bend, 29 in all, in index order.
const char* const kSoundIds[] = {"tone",      "contact",      "glide",          "reverb",    "vibrato",
                                 "vib_rate",  "vib_delay",    "sympathy",       "attack",    "release",
                                 "vel_curve", "bend_range",   "mpe_bend_range", "a4",        "volume",
                                 "room",      "eq_low",       "eq_high",        "midi_mode", "bow_control",
                                 "string",    "articulation", "balance",        "bowing",    "grit",
                                 "players",   "spread",       "wood_tone",      "tone_test"};

TEST_F(PresetApply, NewProcessorPlaysBrightLivePlayer)
{
    EXPECT_EQ(processor->currentPresetId, "factory/Bright Live Player");
    EXPECT_FALSE(processor->presetDirty);
    // A new processor has applied its starting preset without leaving an update pending.
    EXPECT_FALSE(deliverAsyncUpdate());

    // The starting preset differs from the defaults only in these five values; every other
    // parameter, the wheels included, must sit at its default.
    const std::map<std::string, float> fromPreset{
        {"bowing", 0.84f}, {"grit", 0.4f}, {"glide", 116.0f}, {"tone_test", 0.0f}, {"wood_tone", 2.0f}};
    for (const auto& [id, value] : allValues())
    {
        const auto found = fromPreset.find(id);
        EXPECT_NEAR(value, found != fromPreset.end() ? found->second : defaultOf(id.c_str()), 1e-4) << id;
    }
    EXPECT_EQ(processor->parameterTree.getParameter("wood_tone")->getCurrentValueAsText(),
              "Wood + Bow Drift");
    EXPECT_EQ(processor->parameterTree.getParameter("tone_test")->getCurrentValueAsText(), "Bright");
}

TEST_F(PresetApply, ConcertResetsEverySoundParameterButNotTheWheels)
{
    // Moves every parameter, wheels included, to normalised 0.73, so Concert's reset is visible
    // and the wheels can be compared afterwards.
    for (auto* param : processor->getParameters())
        param->setValueNotifyingHost(0.73f);
    const float modWheel = get("mod_wheel"), pitchBend = get("pitch_bend");
    // Drains the update left by those changes and zeroes the counter, so only the preset's own
    // call is counted.
    deliverAsyncUpdate();
    presetChangedCalls = 0;

    // Concert must bring each sound parameter back to its default, as the loop below checks, and
    // leave both wheels where they were.
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Concert"));

    for (const auto* id : kSoundIds)
        EXPECT_NEAR(get(id), defaultOf(id), 1e-5) << id;
    EXPECT_EQ(get("midi_mode"), 0.0f);
    EXPECT_EQ(get("tone_test"), 0.0f);
    EXPECT_EQ(get("mod_wheel"), modWheel);
    EXPECT_EQ(get("pitch_bend"), pitchBend);
    EXPECT_EQ(processor->currentPresetId, "factory/Concert");
    EXPECT_FALSE(processor->presetDirty);
    EXPECT_EQ(presetChangedCalls, 1);
    EXPECT_FALSE(deliverAsyncUpdate()) << "applying must not leave a changed mark behind";
}

// Records what a host sees while a preset is applied.
struct HostView : juce::AudioProcessorListener
{
    // A change counts as outside a gesture unless a begin for that index came before it without
    // its end.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        changes.push_back(index);
        if (!inGesture[index]) ++changesOutsideGestures;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begins;
        inGesture[index] = true;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++ends;
        inGesture[index] = false;
    }
    std::vector<int> changes;
    // Indices never seen read as false through operator[], which also inserts them.
    std::map<int, bool> inGesture;
    int begins = 0, ends = 0, changesOutsideGestures = 0;
};

TEST_F(PresetApply, SetsTheSoundParametersInIndexOrderEachInAGesture)
{
    HostView host;
    processor->addListener(&host);
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Fiddle"));
    processor->removeListener(&host);

    // Indices 0..30 without 27 and 28 give the 29 sound parameters in ascending order. Each must
    // be reported exactly once, even where the preset value equals the current one.
    std::vector<int> expected;
    for (int i = 0; i < 31; ++i)
        if (i != 27 && i != 28) // the two wheels
            expected.push_back(i);
    EXPECT_EQ(host.changes, expected);
    // One gesture per sound parameter: 29 begins, 29 ends, and no change lands outside one.
    EXPECT_EQ(host.begins, 29);
    EXPECT_EQ(host.ends, 29);
    EXPECT_EQ(host.changesOutsideGestures, 0);
}

TEST_F(PresetApply, UserValuesAreClampedAndOnlyNumbersCount)
{
    // Out-of-range numbers clamp to the range: glide 5000 goes to 600, tone -5 to -1, a4 1e300 to
    // 466, string 7 to its last index 4, and bow_control -2 to 0. articulation 1.6 rounds to 2,
    // and balance true reads as 1 (On).
    temp.write("odd.violinpreset", R"({"name": "Odd", "category": "Classic", "params": {
        "glide": 5000, "string": 7, "balance": true, "volume": "3", "tone": -5, "a4": 1e300,
        "bow_control": -2, "articulation": 1.6, "mod_wheel": 1, "pitch_bend": 1, "unknown": 3}})");
    // The processor is built only after the file exists, so user/Odd can be found.
    build();
    set("volume", -6.0f);
    set("mod_wheel", 0.25f);
    set("pitch_bend", -0.5f);

    processor->applyPreset(*processor->presetLibrary.findPreset("user/Odd"));

    EXPECT_EQ(get("glide"), 600.0f);
    EXPECT_EQ(get("string"), 4.0f);
    EXPECT_EQ(processor->parameterTree.getParameter("string")->getCurrentValueAsText(), "Sul E");
    EXPECT_EQ(get("balance"), 1.0f);
    EXPECT_EQ(processor->parameterTree.getParameter("balance")->getCurrentValueAsText(), "On");
    // volume's string "3" is not taken. Volume ends at its 0 dB default, not the -6 set before,
    // while the file's wheel values and the unknown key leave things as they were.
    EXPECT_EQ(get("volume"), 0.0f);
    EXPECT_EQ(get("tone"), -1.0f);
    EXPECT_EQ(get("a4"), 466.0f);
    EXPECT_EQ(get("bow_control"), 0.0f);
    EXPECT_EQ(get("articulation"), 2.0f);
    EXPECT_EQ(get("mod_wheel"), 0.25f);
    EXPECT_EQ(get("pitch_bend"), -0.5f);
    EXPECT_EQ(processor->currentPresetId, "user/Odd");
}

// userNames become files p0, p1 and so on, each holding only a category and a name. from is
// written straight into currentPresetId, so it can be an id no preset has.
struct StepCase
{
    std::vector<const char*> userNames;
    const char* from;
    int delta;
    const char* expected;
};

class PresetStepping : public testing::ProcessorFixture, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(PresetStepping, WrapsBothWays)
{
    const auto& c = GetParam();
    int fileIndex = 0;
    for (const auto* name : c.userNames)
        temp.write("p" + std::to_string(fileIndex++) + ".violinpreset",
                   std::string(R"({"category": "Room", "name": ")") + name + "\"}");
    build();
    // Assigned rather than applied, so only the starting point changes and no parameter is
    // touched.
    processor->currentPresetId = c.from;
    presetChangedCalls = 0;

    processor->stepPreset(c.delta);

    EXPECT_EQ(processor->currentPresetId, c.expected);
    // Even a step of 0, or a step from an unknown id, calls exactly once.
    EXPECT_EQ(presetChangedCalls, 1);
}

// Mixed-case names; the cases below show them listed as Alpha, alpha2, beta after the factory
// presets.
const std::vector<const char*> kUsers{"beta", "Alpha", "alpha2"};
// Natural Bow is the first factory preset and Concert Hall the last. 27 × 3 + 2 from Natural Bow
// makes three full laps and lands two further on. -27 × 5 - 1 lands on the last entry. The INT_MAX
// and INT_MIN steps must reduce modulo the list size without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetStepping,
    ::testing::Values(
        StepCase{{}, "factory/Bright Live Player", 1, "factory/Mellow Wood"},
        StepCase{{}, "factory/Bright Live Player", -1, "factory/Bright and Clean"},
        StepCase{{}, "factory/Natural Bow", -1, "factory/Concert Hall"},
        StepCase{{}, "factory/Concert Hall", 1, "factory/Natural Bow"},
        StepCase{{}, "factory/Natural Bow", 27 * 3 + 2, "factory/Steel Live Player"},
        StepCase{{}, "factory/Natural Bow", -27 * 5 - 1, "factory/Concert Hall"},
        StepCase{{}, "factory/Pressed", 0, "factory/Pressed"},
        StepCase{kUsers, "user/beta", 1, "factory/Natural Bow"},
        StepCase{kUsers, "factory/Natural Bow", -1, "user/beta"},
        StepCase{kUsers, "factory/Concert Hall", 1, "user/Alpha"},
        StepCase{kUsers, "user/Alpha", 1, "user/alpha2"},
        // Unknown or empty ids start from the ends of the list.
        StepCase{kUsers, "", 1, "factory/Natural Bow"}, StepCase{kUsers, "", -1, "user/beta"},
        StepCase{kUsers, "factory/Section 4", 0, "user/beta"},
        StepCase{{}, "user/Gone", 3, "factory/Natural Bow"},
        // Two files with one name share an id: the step starts from the last of them.
        StepCase{{"Twin", "Twin", "Zed"}, "user/Twin", 1, "user/Zed"},
        // 27 factory + 3 user presets: INT_MAX = 30 * 71582788 + 7, INT_MIN = -(30 * 71582788 + 8).
        StepCase{kUsers, "factory/Natural Bow", INT_MAX, "factory/Mellow Classic"},
        StepCase{kUsers, "factory/Natural Bow", INT_MIN, "factory/Fiddle"}));

TEST_F(PresetApply, FirstChangeAfterAPresetMarksItChangedOnce)
{
    presetChangedCalls = 0;
    set("grit", 0.9f);
    EXPECT_TRUE(processor->presetDirty);
    EXPECT_EQ(presetChangedCalls, 0) << "the editor is told asynchronously";
    // The first change set presetDirty immediately, and delivery now runs the callback once.
    EXPECT_TRUE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 1);

    set("reverb", 0.9f);
    set("midi_mode", 1.0f);
    set("grit", 0.1f);
    // Later changes find the mark already set and post nothing, whether the parameter is a float
    // or a choice.
    EXPECT_FALSE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 1);

    // Stepping clears the mark and calls once, so the next change posts a new update.
    processor->stepPreset(1);
    EXPECT_FALSE(processor->presetDirty);
    EXPECT_EQ(presetChangedCalls, 2);
    set("vibrato", 0.0f);
    EXPECT_TRUE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 3);
}

TEST_F(PresetApply, WheelsNeverMarkThePresetChanged)
{
    // Both wheels change across their whole range without touching the mark.
    presetChangedCalls = 0;
    for (float v : {0.0f, 0.5f, 1.0f})
    {
        set("mod_wheel", v);
        set("pitch_bend", v - 0.5f);
    }
    EXPECT_FALSE(processor->presetDirty);
    EXPECT_FALSE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 0);
}

TEST_F(PresetApply, ChangesFromAnotherThreadPostOneUpdate)
{
    presetChangedCalls = 0;
    // A hundred changes from the other thread leave one update pending, not one per change.
    changeContactOnAnotherThread();
    EXPECT_TRUE(processor->presetDirty);
    EXPECT_TRUE(deliverAsyncUpdate());
    EXPECT_FALSE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 1);
}

// The processor polls for nobody: a change made on the audio thread waits, however long the message loop
// runs, until the open editor's display tick takes it, exactly once.
TEST_F(PresetApply, AChangeMadeOnTheAudioThreadWaitsForTheEditorsTick)
{
    presetChangedCalls = 0;
    changeContactOnAnotherThread();
    // Dispatches the system message queue for 200 ms, sleeping 2 ms whenever it is empty. The
    // callback count must still be 0 afterwards.
    const auto until = juce::Time::getMillisecondCounter() + 200;
    while (juce::Time::getMillisecondCounter() < until)
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(2);
    EXPECT_EQ(presetChangedCalls, 0);
    EXPECT_TRUE(deliverAsyncUpdate());
    EXPECT_FALSE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 1);
}

TEST_F(PresetApply, WorksWithoutAnEditor)
{
    // With no callback set, marking, delivery and stepping must still work.
    processor->onPresetChanged = nullptr;
    set("grit", 0.2f);
    EXPECT_TRUE(deliverAsyncUpdate());
    // -1 from the starting Bright Live Player lands on Bright and Clean.
    processor->stepPreset(-1);
    EXPECT_EQ(processor->currentPresetId, "factory/Bright and Clean");
}
} // namespace
} // namespace ostria
