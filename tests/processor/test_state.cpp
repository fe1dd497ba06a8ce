/*
 * Tests saving and restoring the processor state. The state is a blob in the framework's binary
 * XML format; its root holds one PARAM child per parameter and the uiScale, showKeys, preset and
 * presetDirty attributes. wrap, edited, removeParam and wrapText build changed or hand-made blobs.
 * Snapshot captures everything a restore can change, so a rejected blob can be shown to change
 * nothing. The tests cover round trips, attribute defaults and clamping, which missing parameters
 * take defaults, and the restore's single update, which never marks the preset changed. They also
 * cover a range of unusable inputs.
 */
#include "../presets/ProcessorFixture.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace ostria
{
namespace
{
using ProcessorState = testing::ProcessorFixture;

// Encodes with the framework's own writer, giving a well-formed blob around any tree.
juce::MemoryBlock wrap(const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(xml, blob);
    return blob;
}

// The same state with its XML changed.
juce::MemoryBlock edited(const juce::MemoryBlock& blob, const std::function<void(juce::XmlElement&)>& edit)
{
    // Decodes, lets the caller change the tree, and re-encodes; every caller passes a blob from
    // saveState.
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), int(blob.getSize()));
    edit(*xml);
    return wrap(*xml);
}

void removeParam(juce::XmlElement& root, const char* id)
{
    // Does nothing if no child has that id.
    if (auto* child = root.getChildByAttribute("id", id)) root.removeChildElement(child, true);
}

// Writes the magic, the stored length and the text by hand, so the length can disagree with the
// text. Unlike a saved blob, no trailing zero byte follows.
juce::MemoryBlock wrapText(uint32_t storedLength, const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt(0x21324356);
    // Written as given, so 0xFFFFFFFF becomes -1 as an int.
    out.writeInt(int(storedLength));
    out.write(text.data(), text.size());
    out.flush();
    return blob;
}

// Everything a restore can change, compared whole, so one check covers parameters, UI settings and
// preset state.
struct Snapshot
{
    std::map<std::string, float> values;
    float uiScale;
    bool showKeys;
    std::string presetId;
    bool dirty;
    bool operator==(const Snapshot& o) const
    {
        return values == o.values && uiScale == o.uiScale && showKeys == o.showKeys &&
               presetId == o.presetId && dirty == o.dirty;
    }
};

TEST_F(ProcessorState, NewProcessorsRoundTrip)
{
    // A second processor over the same temporary folder restores the first one's fresh state;
    // normalised values must match exactly.
    OstriaViolinProcessor second{temp.folder};
    const auto blob = saveState();
    second.setStateInformation(blob.getData(), int(blob.getSize()));

    for (auto* base : second.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(base);
        EXPECT_EQ(param->getValue(),
                  processor->parameterTree.getParameter(param->getParameterID())->getValue())
            << param->getParameterID();
    }
    EXPECT_EQ(second.currentPresetId, "factory/Bright Live Player");
    EXPECT_FALSE(second.presetDirty);
    EXPECT_EQ(second.uiScale, 0.8f);
    EXPECT_TRUE(second.showKeys);
}

TEST_F(ProcessorState, ChangedSettingsRoundTrip)
{
    // Changes every saved part: a preset other than the starting one, sound parameters, both
    // wheels and both UI settings. This leaves the preset marked changed.
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Carnatic Keyboard"));
    set("grit", 0.93f);
    set("string", 3.0f);
    set("a4", 432.0f);
    set("mod_wheel", 0.3f);
    set("pitch_bend", -0.25f);
    processor->uiScale = 1.5f;
    processor->showKeys = false;
    ASSERT_TRUE(processor->presetDirty);
    const auto expectedValues = allValues();
    const auto blob = saveState();

    OstriaViolinProcessor second{temp.folder};
    int calls = 0;
    second.onPresetChanged = [&calls] { ++calls; };
    second.setStateInformation(blob.getData(), int(blob.getSize()));
    // The editor hears of the restore on the message thread, from the processor's timer.
    EXPECT_EQ(calls, 0);
    // The restore's pending announcement is delivered here, and the callback runs once.
    EXPECT_TRUE(second.deliverPendingPresetChange());

    for (const auto& [id, value] : expectedValues)
        EXPECT_NEAR(second.parameterTree.getRawParameterValue(id)->load(), value, 1e-4) << id;
    EXPECT_EQ(second.currentPresetId, "factory/Carnatic Keyboard");
    EXPECT_TRUE(second.presetDirty);
    EXPECT_EQ(second.uiScale, 1.5f);
    EXPECT_FALSE(second.showKeys);
    EXPECT_EQ(calls, 1);
}

TEST_F(ProcessorState, BlobIsTheFrameworkFormatWithTheFourAttributesLast)
{
    // An id with non-ASCII letters and XML-special characters must survive as an attribute value.
    processor->currentPresetId = "user/Grüße & <friends>";
    const auto blob = saveState();
    const auto* bytes = static_cast<const unsigned char*>(blob.getData());
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "VC2!");
    // Bytes 4..7 hold the text length, little-endian. It counts the XML but not the trailing zero,
    // so the blob is 8 + stored + 1 bytes.
    const uint32_t stored =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    EXPECT_EQ(stored, blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    const std::string text(reinterpret_cast<const char*>(bytes + 8), stored);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    // The XML is written on a single line.
    EXPECT_EQ(text.find('\n'), std::string::npos);

    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), int(blob.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "QuillmereViolin");
    const int n = xml->getNumAttributes();
    // The processor's four attributes follow whatever the root already carries, in this order.
    ASSERT_GE(n, 4);
    EXPECT_EQ(xml->getAttributeName(n - 4), "uiScale");
    EXPECT_EQ(xml->getAttributeName(n - 3), "showKeys");
    EXPECT_EQ(xml->getAttributeName(n - 2), "preset");
    EXPECT_EQ(xml->getAttributeName(n - 1), "presetDirty");
    EXPECT_EQ(xml->getStringAttribute("preset"), juce::String::fromUTF8("user/Grüße & <friends>"));
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "PARAM");
    // One PARAM child per parameter, 31 in all.
    EXPECT_EQ(xml->getNumChildElements(), 31);

    // Saving again does not add attributes: the restored tree already carries them.
    restore(blob);
    const auto blobAgain = saveState();
    const auto again = juce::AudioProcessor::getXmlFromBinary(blobAgain.getData(), int(blobAgain.getSize()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getNumAttributes(), n);
}

TEST_F(ProcessorState, UiScaleIsKeptInRange)
{
    const auto blob = saveState();
    // uiScale clamps to 0.75..2. Non-numbers and NaN read as 0.75; an infinity goes to the end of
    // its sign, and 1e400 to 2. A missing attribute gives 0.8.
    const std::vector<std::pair<const char*, float>> cases{
        {"0.5", 0.75f}, {"3", 2.0f},    {"1.25", 1.25f}, {"0.75", 0.75f}, {"2", 2.0f},
        {"abc", 0.75f}, {"nan", 0.75f}, {"inf", 2.0f},   {"-inf", 0.75f}, {"1e400", 2.0f}};
    for (const auto& [text, expected] : cases)
    {
        // Reset before each case to a value no case expects, so an ignored attribute cannot pass.
        processor->uiScale = 1.0f;
        // The structured binding is copied by name, because lambdas cannot capture structured
        // bindings before C++20.
        restore(edited(blob, [text = text](juce::XmlElement& x) { x.setAttribute("uiScale", text); }));
        EXPECT_EQ(processor->uiScale, expected) << text;
    }
    restore(edited(blob, [](juce::XmlElement& x) { x.removeAttribute("uiScale"); }));
    EXPECT_EQ(processor->uiScale, 0.8f);
}

TEST_F(ProcessorState, MissingAttributesTakeTheirDefaults)
{
    processor->showKeys = false;
    processor->presetDirty = true;
    restore(edited(saveState(),
                   [](juce::XmlElement& x)
                   {
                       for (const char* name : {"uiScale", "showKeys", "preset", "presetDirty"})
                           x.removeAttribute(name);
                   }));
    // With the attributes gone, the values set beforehand do not survive: scale is 0.8, keys are
    // shown, the preset id is empty and nothing is marked changed.
    EXPECT_EQ(processor->uiScale, 0.8f);
    EXPECT_TRUE(processor->showKeys);
    EXPECT_EQ(processor->currentPresetId, "");
    EXPECT_FALSE(processor->presetDirty);
}

TEST_F(ProcessorState, LateParametersMissingFromAStateTakeDefaultsOthersStay)
{
    const auto blob = edited(saveState(),
                             [](juce::XmlElement& x)
                             {
                                 for (const char* id : {"players", "tone_test", "volume"})
                                     removeParam(x, id);
                             });
    set("players", 4.0f);
    set("tone_test", 2.0f);
    set("volume", -6.0f);
    set("bowing", 0.1f);

    restore(blob);

    // players and tone_test are absent and take their defaults. volume is absent too, but keeps
    // the -6 set after saving. bowing is present and returns to the saved 0.84.
    EXPECT_EQ(get("players"), 1.0f);
    EXPECT_EQ(get("tone_test"), 0.0f);
    EXPECT_EQ(get("volume"), -6.0f);
    EXPECT_NEAR(get("bowing"), 0.84f, 1e-6) << "present in the state";
    EXPECT_FALSE(processor->presetDirty);
}

// The parameters a state saved by the first release does not hold: restoring such a state gives exactly
// these their defaults; any other parameter a state leaves out keeps its value.
TEST_F(ProcessorState, OnlyParametersAddedAfterTheFirstReleaseTakeDefaultsWhenAStateLacksThem)
{
    // The same five ids the parameter layout test expects to carry version hint 2.
    const std::set<std::string> addedLater = {"bowing", "players", "spread", "wood_tone", "tone_test"};
    for (auto* base : processor->getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(base);
        const auto id = param->getParameterID();
        SCOPED_TRACE(id);
        // Each round starts at the default and saves without this one parameter, then moves it, so
        // the restore shows whether it was reset or kept.
        param->setValueNotifyingHost(param->getDefaultValue());
        const auto blob = edited(saveState(), [&id](juce::XmlElement& x) { removeParam(x, id.toRawUTF8()); });
        // Any value other than the default.
        const float moved = param->getDefaultValue() < 0.5f ? 1.0f : 0.0f;
        param->setValueNotifyingHost(moved);

        restore(blob);

        const bool later = addedLater.count(id.toStdString()) > 0;
        EXPECT_EQ(param->getValue(), later ? param->getDefaultValue() : moved);
    }
}

TEST_F(ProcessorState, RestoringNeverMarksThePresetChanged)
{
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Concert Hall"));
    const auto cleanBlob = saveState();
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Fiddle Keyboard"));
    set("grit", 0.0f);
    deliverAsyncUpdate();
    presetChangedCalls = 0;

    // The processor was changed on another preset, yet the restore brings back Concert Hall
    // unmarked, and the callback has not run yet.
    restore(cleanBlob);
    EXPECT_FALSE(processor->presetDirty);
    EXPECT_EQ(processor->currentPresetId, "factory/Concert Hall");
    EXPECT_EQ(presetChangedCalls, 0);
    // One announcement of the restore, none of a changed mark.
    EXPECT_TRUE(deliverAsyncUpdate());
    EXPECT_FALSE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 1);
    // room 0.9 and midi_mode 0 come from the saved Concert Hall state.
    EXPECT_NEAR(get("room"), 0.9f, 1e-6);
    EXPECT_EQ(get("midi_mode"), 0.0f);

    // A state saved changed comes back changed.
    set("grit", 0.3f);
    const auto dirtyBlob = saveState();
    // Stepping clears the mark first, so the mark seen after the restore can only come from the
    // blob.
    processor->stepPreset(1);
    restore(dirtyBlob);
    EXPECT_TRUE(processor->presetDirty);
}

TEST_F(ProcessorState, EmptyPresetIdRestoresEmpty)
{
    restore(edited(saveState(), [](juce::XmlElement& x) { x.setAttribute("preset", ""); }));
    EXPECT_EQ(processor->currentPresetId, "");
}

TEST_F(ProcessorState, NotANumberValuesReadAsZero)
{
    restore(edited(saveState(),
                   [](juce::XmlElement& x)
                   {
                       x.getChildByAttribute("id", "a4")->setAttribute("value", "nan");
                       x.getChildByAttribute("id", "tone")->setAttribute("value", "NaN");
                       x.getChildByAttribute("id", "eq_low")->setAttribute("value", "text");
                   }));
    EXPECT_EQ(get("a4"), 415.0f); // 0, clamped to the range
    EXPECT_EQ(get("tone"), 0.0f);
    EXPECT_EQ(get("eq_low"), 0.0f);
    // No parameter may end NaN or infinite.
    for (const auto& [id, value] : allValues())
        EXPECT_TRUE(std::isfinite(value)) << id;
}

TEST_F(ProcessorState, LongerStoredLengthIsCutToTheData)
{
    processor->uiScale = 1.75f;
    auto blob = saveState();
    processor->uiScale = 1.0f;
    // Overwrites the stored length at byte 4. The read is cut to the bytes present, so the state
    // still loads and uiScale returns to 1.75.
    const uint32_t huge = 0x7FFFFFFF;
    blob.copyFrom(&huge, 4, 4);
    restore(blob);
    EXPECT_EQ(processor->uiScale, 1.75f);
}

TEST_F(ProcessorState, UnusableBlobsChangeNothing)
{
    const auto valid = saveState();
    // Well-formed, but its root tag is not this processor's; its uiScale and PARAM must not be
    // applied.
    juce::XmlElement otherPlugin("SomeOtherSynth");
    otherPlugin.setAttribute("uiScale", 2.0);
    otherPlugin.createNewChildElement("PARAM")->setAttribute("id", "volume");
    auto otherRoot = edited(valid, [](juce::XmlElement& x) { x.setTagName("QuillmereViolin2"); });
    auto otherCase = edited(valid, [](juce::XmlElement& x) { x.setTagName("quillmereviolin"); });

    std::vector<std::pair<std::string, juce::MemoryBlock>> cases{
        {"eight zeros", juce::MemoryBlock(8, true)},
        {"empty", juce::MemoryBlock()},
        {"another plug-in", wrap(otherPlugin)},
        {"another root tag", otherRoot},
        {"root tag in other case", otherCase},
        {"not XML", wrapText(5, "hello")},
        {"stored length 0", wrapText(0, "<QuillmereViolin uiScale=\"2\"/>")},
        {"negative stored length", wrapText(0xFFFFFFFF, "<QuillmereViolin uiScale=\"2\"/>")},
        {"wrong magic",
         [&]
         {
             auto b = valid;
             // Flipping the lowest bit of the first byte breaks the magic.
             static_cast<char*>(b.getData())[0] ^= 1;
             return b;
         }()},
        {"invalid UTF-8", wrapText(4, std::string("<T>\xFF", 4))},
        {"instruction inside", wrapText(8, "<A><?"
                                           "?>*")},
        {"instruction after text", wrapText(13, "<A><?x?>b</A>")},
        {"cut-off reference", wrapText(6, "<A>&#x")},
        {"long text, not XML", wrapText(0x7FFFFFFF, std::string(1000, 'x'))},
        {"overlong exponent",
         edited(valid, [](juce::XmlElement& x)
                { x.getChildByAttribute("id", "volume")->setAttribute("value", "1e99999999999"); })}};
    {
        // 60000 open tags, nested and never closed; the restore must return without changing
        // anything.
        std::string deep;
        for (int i = 0; i < 60000; ++i)
            deep += "<QuillmereViolin>";
        cases.push_back({"deep nesting", wrapText(uint32_t(deep.size()), deep)});
    }
    // Cuts after 9 bytes, after 40, at half the blob, and 12 bytes short of the end.
    for (size_t cut : {size_t{9}, size_t{40}, valid.getSize() / 2, valid.getSize() - 12})
    {
        juce::MemoryBlock truncated(valid.getData(), cut);
        cases.push_back({"truncated at " + std::to_string(cut), truncated});
    }

    // A state that differs from the valid one in every respect.
    processor->applyPreset(*processor->presetLibrary.findPreset("factory/Sul Tasto"));
    set("volume", -3.0f);
    processor->uiScale = 1.2f;
    processor->showKeys = false;
    deliverAsyncUpdate();
    presetChangedCalls = 0;
    const auto snapshot = [this]
    {
        // The atomic members are read with load so that Snapshot holds plain values.
        return Snapshot{allValues(), processor->uiScale.load(), processor->showKeys.load(),
                        processor->currentPresetId, processor->presetDirty.load()};
    };
    const auto before = snapshot();

    for (const auto& [name, blob] : cases)
    {
        restore(blob);
        EXPECT_TRUE(snapshot() == before) << name;
    }
    // A null pointer with a nonzero size must be ignored too.
    processor->setStateInformation(nullptr, 100);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(presetChangedCalls, 0);
    // No rejected blob left an announcement pending.
    EXPECT_FALSE(deliverAsyncUpdate());

    // The valid blob still restores afterwards and announces once.
    restore(valid);
    EXPECT_EQ(processor->currentPresetId, "factory/Bright Live Player");
    EXPECT_TRUE(deliverAsyncUpdate());
    EXPECT_EQ(presetChangedCalls, 1);
}
} // namespace
} // namespace ostria
