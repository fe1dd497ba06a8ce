#pragma once

// The instrument's parameters, each declared once: its id (saved in states and presets, never renamed),
// the name the host shows, its range, default and value text (a choice's items with the enumeration they
// stand for), the engine snapshot field it fills, where the editor shows it and the version it came in.
// The layout (Parameters.cpp), the per-block snapshot (ProcessorAudio.cpp), the raw values, the restore
// of older states (ProcessorState.cpp), the editor's knobs, bowing panel and settings page are all
// driven by kParameters.

#include "EngineParams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace ostria
{

// The processor's parameter index order (the order hosts see), each index named as the player sees the
// parameter; the saved ids in kParameters keep their first names ("tone" is Bow Weight, "sympathy"
// Resonance, "wood_tone" Body, "tone_test" Strings).
enum ParamIndex
{
    pBowWeight,
    pContact,
    pGlide,
    pReverb,
    pVibrato,
    pVibratoRate,
    pVibratoDelay,
    pResonance,
    pAttack,
    pRelease,
    pVelocityCurve,
    pBendRange,
    pMpeBend,
    pA4Tuning,
    pVolume,
    pRoomSize,
    pBassEq,
    pTrebleEq,
    pMidiMode,
    pBowControl,
    pString,
    pArticulation,
    pStringBalance,
    pBowing,
    pBowGrit,
    pPlayers,
    pSpread,
    pModWheel,
    pPitchBend,
    pBody,
    pStrings,
    kNumParams
};

// How a float parameter's value reads as text (Parameters.cpp gives each its function).
enum class ValueText
{
    plain2,     // "0.25"
    hertz2,     // "5.80 Hz"
    seconds2,   // "0.35 s"
    hertz1,     // "440.0 Hz"
    decibels1,  // "-3.0 dB"
    percent,    // "35 %"
    multiplier, // "1.00x"
    semitones,  // "2 st"
    count,      // "1"
    contact,    // "Tasto 22 %", "Normal", "Ponticello 22 %"
    glide,      // "Off", "60 ms"
    choice      // the item's name
};

// "midi_mode" and "balance", which the engine does not take as an enumeration.
enum class MidiMode : int
{
    mpe,
    standard
};
enum class OnOff : int
{
    off,
    on
};

// One item of a choice parameter: the enumeration value it stands for, its menu text and, where the face
// gives the item a control of its own, that control's tip. States, presets and hosts store the item's
// position, so an item's value must equal its position (checked below).
struct ChoiceItem
{
    template <typename Enum>
    constexpr ChoiceItem(Enum itemValue, const char* itemName, const char* itemTip = nullptr)
        : value(int(itemValue)), name(itemName), tip(itemTip)
    {
    }
    int value;
    const char* name;
    const char* tip;
};

struct ChoiceItems
{
    const ChoiceItem* list = nullptr;
    int count = 0;
};

template <int N> constexpr ChoiceItems items(const ChoiceItem (&list)[N])
{
    return {list, N};
}

// The item a choice parameter's raw value stands for: its index, or its enumeration value.
inline int choiceIndex(float rawValue)
{
    return int(std::lround(rawValue));
}
template <typename Enum> Enum chosen(float rawValue)
{
    return Enum(choiceIndex(rawValue));
}

inline constexpr int kFirstRelease = 1;
inline constexpr int kSecondRelease = 2;

// Where a parameter sits on the editor's face.
enum class FacePlace
{
    none,        // not placed from the table: the wheels draw their own, players and spread have none
    mainKnob,    // the row of large knobs, slot counted from the left
    header,      // the header's small knob
    bowingPanel, // the bowing panel's slider, list and buttons
    settings     // the settings page: section is the column, slot the row in it
};

struct FaceSpot
{
    FacePlace place = FacePlace::none;
    int section = 0, slot = 0;
    // A knob's caption, the words at its two ends and its tip (large knobs; the header knob's caption and
    // tip only).
    const char* caption = nullptr;
    const char* leftLabel = nullptr;
    const char* rightLabel = nullptr;
    const char* hint = nullptr;
};

struct ParameterDef
{
    ParamIndex index;
    const char* id;
    const char* name;
    float minimum, maximum, interval, skew, defaultValue; // floats only; a choice starts at item 0
    ValueText text;
    ChoiceItems choices;
    // Writes the parameter's raw value into the engine snapshot; null for parameters the engine does not
    // take from the snapshot (MIDI mode, the wheels, players, spread).
    void (*toSnapshot)(EngineParams&, float);
    FaceSpot face = {};
    // The version the parameter was added in, the framework's version hint. A state saved before a
    // parameter existed gives it its default when restored.
    int version = kFirstRelease;
    // A performance control (the wheels): presets neither store nor set it, and moving it never marks
    // the preset as changed.
    bool performance = false;

    bool isChoice() const { return text == ValueText::choice; }
};

namespace parameter_items
{
inline constexpr ChoiceItem kMidiMode[] = {{MidiMode::mpe, "MPE"}, {MidiMode::standard, "Standard"}};
inline constexpr ChoiceItem kBowControl[] = {{BowControl::mpePressure, "MPE Pressure"},
                                             {BowControl::velocity, "Velocity"},
                                             {BowControl::modWheel, "Mod Wheel"},
                                             {BowControl::breath, "Breath (CC2)"},
                                             {BowControl::expression, "Expression (CC11)"},
                                             {BowControl::aftertouch, "Aftertouch"},
                                             {BowControl::modWheelPressure, "Mod Wheel Pressure"}};
inline constexpr ChoiceItem kString[] = {{StringChoice::automatic, "Auto"},
                                         {StringChoice::sulG, "Sul G"},
                                         {StringChoice::sulD, "Sul D"},
                                         {StringChoice::sulA, "Sul A"},
                                         {StringChoice::sulE, "Sul E"}};
// The bowing panel gives each articulation a button of its own.
inline constexpr ChoiceItem kArticulation[] = {
    {Articulation::arco, "Arco", "Arco: the bow plays the strings"},
    {Articulation::pizzicato, "Pizzicato", "Pizzicato: the strings are plucked"},
    {Articulation::harmonics, "Harmonics",
     "Harmonics: a finger touches the string lightly for the flageolet tone"}};
inline constexpr ChoiceItem kBalance[] = {{OnOff::off, "Off"}, {OnOff::on, "On"}};
inline constexpr ChoiceItem kBody[] = {{BodyVoicing::smooth, "Smooth"},
                                       {BodyVoicing::wood, "Wood"},
                                       {BodyVoicing::woodBowDrift, "Wood + Bow Drift"}};
inline constexpr ChoiceItem kStrings[] = {
    {StringsVoicing::bright, "Bright"}, {StringsVoicing::mellow, "Mellow"}, {StringsVoicing::steel, "Steel"}};
} // namespace parameter_items

// Skews that put a chosen value at the middle of the travel: 60 ms of glide, 1.0x of attack and release.
inline constexpr float kGlideSkew = 0.30102998f;
inline constexpr float kTimeSkew = 0.4306765f;

// clang-format off
inline constexpr ParameterDef kParameters[kNumParams] = {
    {pBowWeight, "tone", "Bow Weight", -1, 1, 0.01f, 1, 0, ValueText::plain2, {},
     [](EngineParams& p, float v) { p.bowWeight = v; },
     {FacePlace::settings, 1, 1}},
    // 0 over the fingerboard, 1 at the bridge; the middle fifth is the normal place.
    {pContact, "contact", "Contact", 0, 1, 0.01f, 1, 0.5f, ValueText::contact, {},
     [](EngineParams& p, float v) { p.contact = v; },
     {FacePlace::mainKnob, 0, 0, "COLOUR", "SWEET", "BRIGHT",
      "Where the bow meets the string (Contact): near the fingerboard is sweet, near the bridge is bright"}},
    {pGlide, "glide", "Glide", 0, 600, 1, kGlideSkew, 60, ValueText::glide, {},
     [](EngineParams& p, float v) { p.glideMs = v; },
     {FacePlace::mainKnob, 0, 2, "GLIDE", "FINGERED", "SLIDE", "Legato notes slide into each other"}},
    {pReverb, "reverb", "Reverb", 0, 1, 0.01f, 1, 0.2f, ValueText::percent, {},
     [](EngineParams& p, float v) { p.reverbMix = v; },
     {FacePlace::mainKnob, 0, 3, "REVERB", "DRY", "WET", "The room around the violin"}},
    {pVibrato, "vibrato", "Vibrato", 0, 1, 0.01f, 1, 0.35f, ValueText::percent, {},
     [](EngineParams& p, float v) { p.vibratoDepth = v; },
     {FacePlace::mainKnob, 0, 1, "VIBRATO", "STILL", "WIDE", "How much vibrato the left hand adds"}},
    {pVibratoRate, "vib_rate", "Vibrato Rate", 3, 8, 0.01f, 1, 5.8f, ValueText::hertz2, {},
     [](EngineParams& p, float v) { p.vibratoRateHz = v; },
     {FacePlace::settings, 2, 1}},
    {pVibratoDelay, "vib_delay", "Vibrato Delay", 0, 2, 0.01f, 1, 0.35f, ValueText::seconds2, {},
     [](EngineParams& p, float v) { p.vibratoDelaySec = v; },
     {FacePlace::settings, 2, 2}},
    {pResonance, "sympathy", "Resonance", 0, 1, 0.01f, 1, 1, ValueText::percent, {},
     [](EngineParams& p, float v) { p.resonance = v; },
     {FacePlace::settings, 1, 2}},
    {pAttack, "attack", "Attack", 0.25f, 4, 0.01f, kTimeSkew, 1, ValueText::multiplier, {},
     [](EngineParams& p, float v) { p.attack = v; },
     {FacePlace::settings, 0, 4}},
    {pRelease, "release", "Release", 0.25f, 4, 0.01f, kTimeSkew, 1, ValueText::multiplier, {},
     [](EngineParams& p, float v) { p.release = v; },
     {FacePlace::settings, 0, 5}},
    {pVelocityCurve, "vel_curve", "Velocity Curve", -1, 1, 0.01f, 1, 0, ValueText::plain2, {},
     [](EngineParams& p, float v) { p.velocityCurve = v; },
     {FacePlace::settings, 0, 3}},
    {pBendRange, "bend_range", "Bend Range", 0, 12, 1, 1, 2, ValueText::semitones, {},
     [](EngineParams& p, float v) { p.bendRange = v; },
     {FacePlace::settings, 0, 6}},
    {pMpeBend, "mpe_bend_range", "MPE Bend", 1, 96, 1, 1, 48, ValueText::semitones, {},
     [](EngineParams& p, float v) { p.mpeBendRange = v; },
     {FacePlace::settings, 0, 7}},
    {pA4Tuning, "a4", "A4 Tuning", 415, 466, 0.1f, 1, 440, ValueText::hertz1, {},
     [](EngineParams& p, float v) { p.a4Hz = v; },
     {FacePlace::settings, 2, 0}},
    {pVolume, "volume", "Volume", -24, 12, 0.1f, 1, 0, ValueText::decibels1, {},
     [](EngineParams& p, float v) { p.volumeDb = v; },
     {FacePlace::header, 0, 0, "MASTER", nullptr, nullptr, "Master volume"}},
    {pRoomSize, "room", "Room Size", 0, 1, 0.01f, 1, 0.5f, ValueText::percent, {},
     [](EngineParams& p, float v) { p.roomSize = v; },
     {FacePlace::settings, 2, 3}},
    {pBassEq, "eq_low", "Bass EQ", -12, 12, 0.1f, 1, 0, ValueText::decibels1, {},
     [](EngineParams& p, float v) { p.bassDb = v; },
     {FacePlace::settings, 2, 4}},
    {pTrebleEq, "eq_high", "Treble EQ", -12, 12, 0.1f, 1, 0, ValueText::decibels1, {},
     [](EngineParams& p, float v) { p.trebleDb = v; },
     {FacePlace::settings, 2, 5}},
    // The engine takes the MIDI mode by its own call, once per block.
    {pMidiMode, "midi_mode", "MIDI Mode", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kMidiMode),
     nullptr,
     {FacePlace::settings, 0, 0}},
    {pBowControl, "bow_control", "Bow Control", 0, 0, 0, 1, 0, ValueText::choice,
     items(parameter_items::kBowControl), [](EngineParams& p, float v) { p.bowControl = choiceIndex(v); },
     {FacePlace::bowingPanel, 0, 1, nullptr, nullptr, nullptr,
      "What moves the bow: with a velocity-sensitive keyboard, choose Velocity"}},
    {pString, "string", "String", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kString),
     [](EngineParams& p, float v) { p.stringChoice = choiceIndex(v); },
     {FacePlace::settings, 0, 1}},
    {pArticulation, "articulation", "Articulation", 0, 0, 0, 1, 0, ValueText::choice,
     items(parameter_items::kArticulation), [](EngineParams& p, float v) { p.articulation = choiceIndex(v); },
     {FacePlace::bowingPanel, 0, 2}},
    {pStringBalance, "balance", "String Balance", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kBalance),
     [](EngineParams& p, float v) { p.balanceOn = v > 0.5f; },
     {FacePlace::settings, 0, 2}},
    {pBowing, "bowing", "Bowing", 0, 1, 0.01f, 1, 0, ValueText::percent, {},
     [](EngineParams& p, float v) { p.bowingCleanness = 1.0f - v; },
     {FacePlace::bowingPanel, 0, 0, nullptr, nullptr, nullptr,
      "How the bow behaves: clean strokes on the left, a player's imperfections (noise, wavering pressure) "
      "towards the right"},
     kSecondRelease},
    {pBowGrit, "grit", "Bow Grit", 0, 1, 0.01f, 1, 0.5f, ValueText::percent, {},
     [](EngineParams& p, float g)
     {
         p.gritFriction = grit::friction(g);
         p.gritLevel = grit::level(g);
         p.gritBite = grit::bite(g);
     },
     {FacePlace::settings, 1, 0}},
    // "Players" and "Spread" have no effect on the sound.
    {pPlayers, "players", "Players", 1, 8, 1, 1, 1, ValueText::count, {}, nullptr, {}, kSecondRelease},
    {pSpread, "spread", "Spread", 0, 1, 0.01f, 1, 0.5f, ValueText::percent, {}, nullptr, {}, kSecondRelease},
    // The wheels are continuous (interval 0) and reach the engine only when they move.
    {pModWheel, "mod_wheel", "Mod Wheel", 0, 1, 0, 1, 0, ValueText::percent, {}, nullptr, {}, kFirstRelease, true},
    {pPitchBend, "pitch_bend", "Pitch Bend", -1, 1, 0, 1, 0, ValueText::percent, {}, nullptr, {}, kFirstRelease,
     true},
    {pBody, "wood_tone", "Body", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kBody),
     [](EngineParams& p, float v) { p.bodyVoicing = choiceIndex(v); },
     {FacePlace::settings, 1, 3}, kSecondRelease},
    {pStrings, "tone_test", "Strings", 0, 0, 0, 1, 0, ValueText::choice, items(parameter_items::kStrings),
     [](EngineParams& p, float v) { p.stringsVoicing = choiceIndex(v); },
     {FacePlace::settings, 1, 4}, kSecondRelease},
};
// clang-format on

constexpr bool parametersInIndexOrder()
{
    for (int i = 0; i < kNumParams; ++i)
        if (kParameters[i].index != i) return false;
    return true;
}
static_assert(parametersInIndexOrder(), "kParameters must list the parameters in ParamIndex order");

constexpr bool choiceItemsInValueOrder()
{
    for (const auto& def : kParameters)
        for (int i = 0; i < def.choices.count; ++i)
            if (def.choices.list[i].value != i) return false;
    return true;
}
static_assert(choiceItemsInValueOrder(), "a choice's items must stand at the position of their value");

// The parameters at one place of the face (and, on the settings page, in one column), in slot order.
inline std::vector<const ParameterDef*> parametersAt(FacePlace place, int section = 0)
{
    std::vector<const ParameterDef*> found;
    for (const auto& def : kParameters)
        if (def.face.place == place && def.face.section == section) found.push_back(&def);
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->face.slot < b->face.slot; });
    return found;
}

// Whether the parameter with this id is a performance control; false for an unknown id.
inline bool isPerformanceControl(const char* id)
{
    return std::any_of(std::begin(kParameters), std::end(kParameters),
                       [id](const ParameterDef& def)
                       { return def.performance && std::strcmp(def.id, id) == 0; });
}

// The ids in index order.
inline constexpr std::array<const char*, kNumParams> kParamIds = []
{
    std::array<const char*, kNumParams> ids{};
    for (int i = 0; i < kNumParams; ++i)
        ids[size_t(i)] = kParameters[i].id;
    return ids;
}();

} // namespace ostria
