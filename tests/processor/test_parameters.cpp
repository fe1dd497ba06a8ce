/*
 * Pins the processor's 31 parameters against a fixed table, checking index order, ids, names,
 * version hints, flags, float ranges with skew, and choice items with the first item as default.
 * textOf briefly swaps a float parameter's range for one whose mapping passes a chosen value
 * straight through. ValueTexts and TextsIgnoreTheMaximumLength use it to check each value-to-text
 * function at exact, unsnapped values. The last tests check that set values snap to each interval
 * except on the two wheels, and that skew puts the halfway point of travel on the intended value.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace ostria
{
namespace
{
using test::ProcessorHarness;

// Range and default of one float parameter in real units, in the order fl passes them.
struct FloatSpec
{
    const char* id;
    const char* name;
    float minimum, maximum, interval, skew, defaultValue;
};

// Items are listed in index order, and the layout test expects item 0 to be the default.
struct ChoiceSpec
{
    const char* id;
    const char* name;
    std::vector<const char*> items;
};

// The parameter set in index order: floats carry a range, choices their items.
struct ParamRow
{
    // Selects which of f and c holds the row; the other is value-initialised, so its id is null
    // and must not be read.
    bool isChoice;
    FloatSpec f;
    ChoiceSpec c;
};

// step becomes the range interval, and def is the default in real units, not normalised.
ParamRow fl(const char* id, const char* name, float mn, float mx, float step, float skew, float def)
{
    return {false, {id, name, mn, mx, step, skew, def}, {}};
}
ParamRow ch(const char* id, const char* name, std::vector<const char*> items)
{
    return {true, {}, {id, name, std::move(items)}};
}

// Built once on first call as a function-local static and returned by reference. The rows must
// stay in the processor's parameter index order, since the layout test reads both with the same
// index.
const std::vector<ParamRow>& table()
{
    // mod_wheel and pitch_bend have an interval of 0, which means continuous values;
    // SnapToTheirIntervalExceptTheWheels relies on that.
    static const std::vector<ParamRow> specs = {
        fl("tone", "Bow Weight", -1, 1, 0.01f, 1, 0),
        fl("contact", "Contact", 0, 1, 0.01f, 1, 0.5f),
        fl("glide", "Glide", 0, 600, 1, 0.30102998f, 60),
        fl("reverb", "Reverb", 0, 1, 0.01f, 1, 0.2f),
        fl("vibrato", "Vibrato", 0, 1, 0.01f, 1, 0.35f),
        fl("vib_rate", "Vibrato Rate", 3, 8, 0.01f, 1, 5.8f),
        fl("vib_delay", "Vibrato Delay", 0, 2, 0.01f, 1, 0.35f),
        fl("sympathy", "Resonance", 0, 1, 0.01f, 1, 1),
        fl("attack", "Attack", 0.25f, 4, 0.01f, 0.4306765f, 1),
        fl("release", "Release", 0.25f, 4, 0.01f, 0.4306765f, 1),
        fl("vel_curve", "Velocity Curve", -1, 1, 0.01f, 1, 0),
        fl("bend_range", "Bend Range", 0, 12, 1, 1, 2),
        fl("mpe_bend_range", "MPE Bend", 1, 96, 1, 1, 48),
        fl("a4", "A4 Tuning", 415, 466, 0.1f, 1, 440),
        fl("volume", "Volume", -24, 12, 0.1f, 1, 0),
        fl("room", "Room Size", 0, 1, 0.01f, 1, 0.5f),
        fl("eq_low", "Bass EQ", -12, 12, 0.1f, 1, 0),
        fl("eq_high", "Treble EQ", -12, 12, 0.1f, 1, 0),
        ch("midi_mode", "MIDI Mode", {"MPE", "Standard"}),
        ch("bow_control", "Bow Control",
           {"MPE Pressure", "Velocity", "Mod Wheel", "Breath (CC2)", "Expression (CC11)", "Aftertouch",
            "Mod Wheel Pressure"}),
        ch("string", "String", {"Auto", "Sul G", "Sul D", "Sul A", "Sul E"}),
        ch("articulation", "Articulation", {"Arco", "Pizzicato", "Harmonics"}),
        ch("balance", "String Balance", {"Off", "On"}),
        fl("bowing", "Bowing", 0, 1, 0.01f, 1, 0),
        fl("grit", "Bow Grit", 0, 1, 0.01f, 1, 0.5f),
        fl("players", "Players", 1, 8, 1, 1, 1),
        fl("spread", "Spread", 0, 1, 0.01f, 1, 0.5f),
        fl("mod_wheel", "Mod Wheel", 0, 1, 0, 1, 0),
        fl("pitch_bend", "Pitch Bend", -1, 1, 0, 1, 0),
        ch("wood_tone", "Body", {"Smooth", "Wood", "Wood + Bow Drift"}),
        ch("tone_test", "Strings", {"Bright", "Mellow", "Steel"}),
    };
    return specs;
}

TEST(Parameters, LayoutMatchesTheTableInIndexOrder)
{
    ProcessorHarness h;
    const auto& params = h.processor.getParameters();
    // Both counts are pinned, so adding a parameter fails here instead of indexing past the table.
    ASSERT_EQ(params.size(), 31);
    ASSERT_EQ(table().size(), 31u);
    for (int i = 0; i < 31; ++i)
    {
        const ParamRow& row = table()[size_t(i)];
        // Each parameter must be ranged so that its id, version hint and 0..1 conversion can be
        // read; a null stops the test.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(withId, nullptr) << i;
        const char* id = row.isChoice ? row.c.id : row.f.id;
        SCOPED_TRACE(id);
        EXPECT_EQ(withId->paramID, id);
        EXPECT_EQ(withId->getParameterID(), id);
        // The version each was added in; the hint never reaches a saved id (VST3 hashes the id, LV2 names
        // it) and a plug-in wrapper refuses 0.
        const bool addedLater = std::string(id) == "bowing" || std::string(id) == "players" ||
                                std::string(id) == "spread" || std::string(id) == "wood_tone" ||
                                std::string(id) == "tone_test";
        EXPECT_EQ(withId->getVersionHint(), addedLater ? 2 : 1);
        // A length of 100 is longer than any name in the table, so the full name is compared.
        EXPECT_EQ(withId->getName(100), row.isChoice ? row.c.name : row.f.name);
        EXPECT_TRUE(withId->isAutomatable());
        EXPECT_FALSE(withId->isMetaParameter());
        EXPECT_FALSE(withId->isOrientationInverted());
        EXPECT_EQ(withId->getLabel(), "");
        EXPECT_EQ(withId->getCategory(), juce::AudioProcessorParameter::genericParameter);

        if (row.isChoice)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(withId);
            ASSERT_NE(choice, nullptr);
            ASSERT_EQ(choice->choices.size(), int(row.c.items.size()));
            for (size_t k = 0; k < row.c.items.size(); ++k)
                EXPECT_EQ(choice->choices[int(k)], row.c.items[k]);
            // A choice's default converts back to index 0 and shows the first item's text.
            EXPECT_EQ(withId->convertFrom0to1(withId->getDefaultValue()), 0.0f);
            EXPECT_EQ(withId->getText(withId->getDefaultValue(), 100), row.c.items[0]);
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*>(withId);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->range.start, row.f.minimum);
            EXPECT_EQ(f->range.end, row.f.maximum);
            EXPECT_EQ(f->range.interval, row.f.interval);
            EXPECT_EQ(f->range.skew, row.f.skew);
            // A symmetric skew would bend the range outward from its centre; none of these ranges
            // may use it.
            EXPECT_FALSE(f->range.symmetricSkew);
            // The default is compared in real units after converting back from 0..1, and the
            // tolerance absorbs float error on skewed ranges such as glide.
            EXPECT_NEAR(f->convertFrom0to1(withId->getDefaultValue()), row.f.defaultValue, 1e-5f);
        }
    }
}

// The value-to-text function of a parameter, given exactly `value` (no snapping to the interval): the
// test swaps in a range whose mapping hands the value straight through.
juce::String textOf(OstriaViolinProcessor& processor, const char* id, float value, int maximumLength = 100)
{
    // A missing or non-float id returns a marker string, so the comparison fails with a readable
    // message instead of dereferencing null.
    auto* f = dynamic_cast<juce::AudioParameterFloat*>(processor.parameterTree.getParameter(id));
    if (f == nullptr) return "<no float parameter " + juce::String(id) + ">";
    // The replacement range's from-0-to-1 lambda reads the requested value from this static.
    static float given = 0.0f;
    given = value;
    const auto saved = f->range;
    // The temporary range keeps start and end. It maps any normalised input to `given`, maps any
    // real value to 0.5, and snaps nothing. For example, volume -3.25 reaches the formatter as
    // -3.25, where the real 0.1 interval would snap it first.
    f->range = juce::NormalisableRange<float>(
        saved.start, saved.end, [](float, float, float) { return given; },
        [](float, float, float) { return 0.5f; }, [](float, float, float v) { return v; });
    // 0.5 is arbitrary, because the swapped range turns any normalised value into `given`.
    const auto text = static_cast<juce::AudioProcessorParameter*>(f)->getText(0.5f, maximumLength);
    // The real range is restored before returning, so later cases and tests see the real mapping.
    f->range = saved;
    return text;
}

TEST(Parameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // contact reads Normal from 0.4 to 0.6 inclusive and names the side with a percentage outside
    // that band. glide shows Off below 1 ms, so 0.49 is Off.
    const Case cases[] = {
        {"tone", 0.0f, "0.00"},
        {"tone", -0.004f, "0.00"}, // a negative zero after rounding prints without its sign
        {"tone", -0.5f, "-0.50"},
        {"tone", 0.255f, "0.26"},
        {"vel_curve", 1.0f, "1.00"},
        {"contact", 0.5f, "Normal"},
        {"contact", 0.4f, "Normal"},
        {"contact", 0.6f, "Normal"},
        {"contact", 0.39f, "Tasto 22 %"},
        {"contact", 0.61f, "Ponticello 22 %"},
        {"contact", 0.0f, "Tasto 100 %"},
        {"contact", 1.0f, "Ponticello 100 %"},
        {"glide", 0.0f, "Off"},
        {"glide", 0.49f, "Off"},
        {"glide", 1.0f, "1 ms"},
        {"glide", 60.0f, "60 ms"},
        {"glide", 600.0f, "600 ms"},
        {"reverb", 0.2f, "20 %"},
        {"vibrato", 0.35f, "35 %"},
        {"sympathy", 1.0f, "100 %"},
        {"vib_rate", 5.8f, "5.80 Hz"},
        {"vib_delay", 0.35f, "0.35 s"},
        {"attack", 1.0f, "1.00x"},
        {"release", 0.25f, "0.25x"},
        {"release", 4.0f, "4.00x"},
        {"bend_range", 2.0f, "2 st"},
        {"mpe_bend_range", 48.0f, "48 st"},
        {"a4", 440.0f, "440.0 Hz"},
        {"a4", 415.3f, "415.3 Hz"},
        {"volume", -3.25f, "-3.3 dB"}, // halves away from zero
        {"volume", 3.25f, "3.3 dB"},
        {"volume", 0.0f, "0.0 dB"},
        {"eq_low", -12.0f, "-12.0 dB"},
        {"eq_high", 0.04f, "0.0 dB"},
        {"players", 4.0f, "4"},
        {"spread", 0.5f, "50 %"},
        {"mod_wheel", 0.125f, "12 %"}, // 12.5 rounds to even
        {"mod_wheel", 0.135f, "14 %"},
        {"pitch_bend", -1.0f, "-100 %"},
        {"pitch_bend", -0.004f, "0 %"},
        {"pitch_bend", 0.5f, "50 %"},
    };
    ProcessorHarness h;
    for (const Case& c : cases)
        EXPECT_EQ(textOf(h.processor, c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST(Parameters, TextsIgnoreTheMaximumLength)
{
    ProcessorHarness h;
    // Limits of 3 and 1 are far shorter than the texts, yet the full text comes back.
    EXPECT_EQ(textOf(h.processor, "contact", 0.61f, 3), "Ponticello 22 %");
    EXPECT_EQ(textOf(h.processor, "a4", 440.0f, 1), "440.0 Hz");
    auto* choice = h.processor.parameterTree.getParameter("wood_tone");
    // wood_tone is a choice and is called directly; normalised 1.0 selects its last item.
    EXPECT_EQ(choice->getText(1.0f, 4), "Wood + Bow Drift");
}

TEST(Parameters, SnapToTheirIntervalExceptTheWheels)
{
    ProcessorHarness h;
    struct Case
    {
        const char* id;
        float requested, stored;
    };
    const Case cases[] = {
        {"tone", 0.123f, 0.12f},
        {"glide", 59.6f, 60.0f},
        {"a4", 440.04f, 440.0f},
        {"volume", -3.26f, -3.3f},
        {"players", 4.4f, 4.0f},
        {"bend_range", 2.6f, 3.0f},
        {"mod_wheel", 0.123456f, 0.123456f},
        {"pitch_bend", -0.654321f, -0.654321f},
        {"tone_test", 1.4f, 1.0f},
        {"volume", 40.0f, 12.0f},
    };
    for (const Case& c : cases)
    {
        // set takes real units, and the stored value comes back snapped or clamped. glide 59.6
        // goes to 60 on its interval of 1, bend_range 2.6 rounds up to 3, tone_test 1.4 goes to
        // index 1, and volume 40 is clamped to its maximum of 12.
        h.set(c.id, c.requested);
        EXPECT_NEAR(h.get(c.id), c.stored, 1e-5f) << c.id;
    }
}

TEST(Parameters, SkewPutsTheMiddleOfTheTravelWhereIntended)
{
    ProcessorHarness h;
    const std::pair<const char*, float> middles[] = {{"glide", 60.0f},  {"attack", 1.0f},  {"release", 1.0f},
                                                     {"contact", 0.5f}, {"volume", -6.0f}, {"a4", 440.5f}};
    for (const auto& [id, value] : middles)
    {
        auto* p = h.processor.parameterTree.getParameter(id);
        // Normalised 0.5 maps through the skew as start + (end − start) × 0.5^(1/skew). For glide
        // that is 600 × 0.5^(1/0.30103) ≈ 600 × 0.1 = 60. For attack it is 0.25 + 3.75 ×
        // 0.5^(1/0.4306765) ≈ 0.25 + 3.75 × 0.2 = 1. Unskewed ranges land on their midpoint:
        // volume -6, a4 440.5.
        EXPECT_NEAR(p->convertFrom0to1(0.5f), value, 1e-4f) << id;
    }
}

} // namespace
} // namespace ostria
