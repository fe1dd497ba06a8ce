#pragma once

#include <cstddef>
#include <cstdint>

namespace ostria
{

// The choices of the choice parameters, in the order of their menus. The snapshot stores them as their
// index; EngineParams hands them out as these enumerations.
enum class BowControl : int
{
    mpePressure,
    velocity,
    modWheel,
    breath,
    expression,
    aftertouch,
    modWheelPressure
};
enum class StringChoice : int
{
    automatic,
    sulG,
    sulD,
    sulA,
    sulE
};
enum class Articulation : int
{
    arco,
    pizzicato,
    harmonics
};
enum class StringsVoicing : int
{
    bright,
    mellow,
    steel
};
enum class BodyVoicing : int
{
    smooth,
    wood,
    woodBowDrift
};

namespace grit
{
// Piecewise-linear curves of the "grit" value: first value at or below the first breakpoint, last value
// above the last one.
template <int N> inline float curve(const float (&g)[N], const float (&v)[N], float x)
{
    if (!(x > g[0])) return v[0];
    for (int i = 1; i < N; ++i)
        if (x <= g[i]) return v[i - 1] + (v[i] - v[i - 1]) * (x - g[i - 1]) / (g[i] - g[i - 1]);
    return v[N - 1];
}

inline float friction(float g)
{
    static constexpr float gs[] = {0.0f, 0.35f, 0.5f, 1.0f};
    static constexpr float vs[] = {0.15f, 0.5f, 0.5f, 0.8f};
    return curve(gs, vs, g);
}

inline float level(float g)
{
    static constexpr float gs[] = {0.0f, 0.3f, 1.0f};
    static constexpr float vs[] = {0.2f, 1.0f, 1.0f};
    return curve(gs, vs, g);
}

inline float bite(float g)
{
    static constexpr float gs[] = {0.0f, 0.4f, 0.5f, 1.0f};
    static constexpr float vs[] = {0.04f, 0.16f, 0.2f, 0.55f};
    return curve(gs, vs, g);
}
} // namespace grit

// The per-block snapshot of every engine setting, read once per block from the parameter tree and copied
// whole into the engine. A default-constructed record is the snapshot of the instrument as it starts
// (the start-up preset), so that an engine given one sounds like the product.
struct EngineParams
{
    float a4Hz = 440.0f;
    float gritFriction = grit::friction(0.4f);
    float gritLevel = grit::level(0.4f);
    float bowWeight = 0.0f;
    float gritBite = grit::bite(0.4f);
    float vibratoDepth = 0.35f;
    float vibratoRateHz = 5.8f;
    float vibratoDelaySec = 0.35f;
    float reverbMix = 0.2f;
    float roomSize = 0.5f;
    bool balanceOn = false;
    float glideMs = 116.0f;
    float attack = 1.0f;
    float release = 1.0f;
    float velocityCurve = 0.0f;
    float volumeDb = 0.0f;
    float bassDb = 0.0f;
    float trebleDb = 0.0f;
    float bendRange = 2.0f;
    float mpeBendRange = 48.0f;
    // The feed back into the strings of the body's 540 Hz mode (times 1.8): 0 in the instrument; other
    // values only for the engine's own tests.
    float bodyModeFeedback = 0.0f;
    float resonance = 1.0f;
    float contact = 0.5f;
    int bowControl = 0;
    int stringChoice = 0;
    int articulation = 0;
    int stringsVoicing = 0;
    int bodyVoicing = int(BodyVoicing::woodBowDrift);
    // 1 - "Bowing": 1 is the clean stroke, 0 all of a player's imperfections (noise, wavering pressure).
    float bowingCleanness = 0.16f;

    // Calls f(name, &EngineParams::field) for every field, in declaration order: the one list of the
    // fields that whatever compares, checks or prints whole snapshots reads.
    template <class F> static constexpr void visitFields(F&& f)
    {
        f("a4Hz", &EngineParams::a4Hz);
        f("gritFriction", &EngineParams::gritFriction);
        f("gritLevel", &EngineParams::gritLevel);
        f("bowWeight", &EngineParams::bowWeight);
        f("gritBite", &EngineParams::gritBite);
        f("vibratoDepth", &EngineParams::vibratoDepth);
        f("vibratoRateHz", &EngineParams::vibratoRateHz);
        f("vibratoDelaySec", &EngineParams::vibratoDelaySec);
        f("reverbMix", &EngineParams::reverbMix);
        f("roomSize", &EngineParams::roomSize);
        f("balanceOn", &EngineParams::balanceOn);
        f("glideMs", &EngineParams::glideMs);
        f("attack", &EngineParams::attack);
        f("release", &EngineParams::release);
        f("velocityCurve", &EngineParams::velocityCurve);
        f("volumeDb", &EngineParams::volumeDb);
        f("bassDb", &EngineParams::bassDb);
        f("trebleDb", &EngineParams::trebleDb);
        f("bendRange", &EngineParams::bendRange);
        f("mpeBendRange", &EngineParams::mpeBendRange);
        f("bodyModeFeedback", &EngineParams::bodyModeFeedback);
        f("resonance", &EngineParams::resonance);
        f("contact", &EngineParams::contact);
        f("bowControl", &EngineParams::bowControl);
        f("stringChoice", &EngineParams::stringChoice);
        f("articulation", &EngineParams::articulation);
        f("stringsVoicing", &EngineParams::stringsVoicing);
        f("bodyVoicing", &EngineParams::bodyVoicing);
        f("bowingCleanness", &EngineParams::bowingCleanness);
    }

    BowControl bowMode() const noexcept { return BowControl(bowControl); }
    StringChoice stringMode() const noexcept { return StringChoice(stringChoice); }
    Articulation articulationMode() const noexcept { return Articulation(articulation); }
    StringsVoicing stringsMode() const noexcept { return StringsVoicing(stringsVoicing); }
    BodyVoicing bodyMode() const noexcept { return BodyVoicing(bodyVoicing); }
};

namespace engine_params_detail
{
// The record as visitFields lays it out, field after field with each one's alignment: a field missing
// from the list (or listed out of order) gives another size than the compiler's.
struct ListedLayout
{
    std::size_t end = 0;
    template <class T> constexpr void operator()(const char*, T EngineParams::*)
    {
        end = (end + alignof(T) - 1) / alignof(T) * alignof(T) + sizeof(T);
    }
};

constexpr std::size_t listedSize()
{
    ListedLayout layout;
    EngineParams::visitFields(layout);
    return (layout.end + alignof(EngineParams) - 1) / alignof(EngineParams) * alignof(EngineParams);
}
static_assert(listedSize() == sizeof(EngineParams),
              "EngineParams::visitFields lists every field, in declaration order");
} // namespace engine_params_detail

} // namespace ostria
