#pragma once

// Playing one bowed note through the whole engine and keeping both what the instrument radiates and what
// the sounding string itself does, for the pitch tests.

#include "EngineRender.h"
#include "Pitch.h"

#include <cmath>
#include <vector>

namespace ostria::test
{
// A note in the start-up sound with vibrato and reverb off: the start-up preset's "Wood + Bow Drift"
// body and "Bright" strings.
inline EngineParams plainBowParams()
{
    EngineParams p = startupParams();
    p.bodyVoicing = 2;
    p.vibratoDepth = 0.0f;
    p.reverbMix = 0.0f;
    return p;
}

struct BowedTake
{
    std::vector<float> out;    // left + right output, host rate
    std::vector<float> string; // the sounding string's bridge wave, one engine sample per host sample
    int stringIndex = -1;
};

// Sends `events` at time 0, then renders `seconds`; `during(engine, hostSample)` may send more MIDI.
template <typename During>
BowedTake playBowed(const EngineParams& p, const std::vector<MidiBytes>& events, double seconds,
                    During&& during)
{
    EngineRig rig(48000.0, p);
    for (const auto& e : events)
        rig.send(e);
    BowedTake t;
    t.stringIndex = rig.player().bowedStringIndex();
    const int k = t.stringIndex < 0 ? 0 : t.stringIndex;
    const int n = int(seconds * rig.rate());
    t.out.reserve(size_t(n));
    t.string.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
    {
        during(rig, i);
        float l = 0.0f, r = 0.0f;
        rig.engine->renderRange(&l, &r, 1);
        t.out.push_back(l + r);
        t.string.push_back(rig.player().stringSet().bridgeWave[k]);
    }
    return t;
}

inline BowedTake playBowed(const EngineParams& p, const std::vector<MidiBytes>& events, double seconds)
{
    return playBowed(p, events, seconds, [](EngineRig&, int) {});
}

inline double equalTempered(int note, double a4 = 440.0)
{
    return a4 * std::pow(2.0, (note - 69) / 12.0);
}

// Open strings are tuned in pure fifths from A4.
inline double openStringHz(int k, double a4 = 440.0)
{
    constexpr double ratio[4] = {4.0 / 9.0, 2.0 / 3.0, 1.0, 3.0 / 2.0};
    return a4 * ratio[k];
}
} // namespace ostria::test
