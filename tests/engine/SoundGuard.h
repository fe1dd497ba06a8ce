#pragma once

// The sound guard's machinery: short reference performances rendered through the engine, the features
// measured on them (a hash of the exact samples, per-note pitch and level, the spectral envelope) and the
// stored references they are compared with.

#include "EngineParams.h"
#include "EngineRender.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostria::test::guard
{
// What a listener cannot hear: the stated tolerances of every feature comparison.
constexpr double kPitchToleranceCents = 0.5;
constexpr double kLevelToleranceDb = 0.1;
constexpr double kBandToleranceDb = 0.5;
// Where two paths are meant to give the same samples, their difference stays below -80 dBFS.
constexpr double kPathDifferenceDbfs = -80.0;
// Levels are clamped here so that near-silent windows and bands do not compare their noise floor.
constexpr double kFloorDb = -100.0;

// A performance step at a time in seconds: a MIDI message, or anything else done to the engine (a host
// parameter such as the mod wheel, a new snapshot).
struct Action
{
    double at = 0.0;
    std::function<void(ViolinEngine&)> apply;
};

// A span measured on its own: its level always, its pitch when `pitched` (one note sounding).
struct Window
{
    std::string label;
    double from = 0.0, to = 0.0;
    bool pitched = true;
};

struct Performance
{
    std::string name;
    double hostRate = 48000.0;
    EngineParams params = startupParams();
    bool standardMidi = false;
    double seconds = 1.0;
    std::vector<Action> actions;
    std::vector<Window> windows;

    Performance& midi(double at, MidiBytes m);
    Performance& call(double at, std::function<void(ViolinEngine&)> f);
    Performance& window(std::string label, double from, double to, bool pitched = true);
};

struct Render
{
    std::vector<float> left, right;
    double rate = 48000.0;
};

// Renders a performance from a fresh engine with the processor's flush-to-zero mode, splitting the host
// blocks (at most `maxBlock` samples) at the actions' sample positions as the processor does at MIDI
// events.
Render render(const Performance& p, int maxBlock = 512);

struct WindowFeatures
{
    std::string label;
    double pitchCents = 0.0; // against 440 Hz; NaN when unpitched or no pitch was found
    double levelDb = kFloorDb;
};

struct Features
{
    uint64_t hash = 0; // FNV-1a over the bits of every sample, left then right, sample by sample
    std::vector<WindowFeatures> windows;
    std::vector<double> bandsDb; // octave bands from 100 Hz, see kBandEdgesHz
};

constexpr double kBandEdgesHz[] = {100, 200, 400, 800, 1600, 3200, 6400, 12800, 20000};
constexpr int kBands = int(sizeof(kBandEdgesHz) / sizeof(kBandEdgesHz[0])) - 1;

uint64_t hashSamples(const Render& r);
Features measure(const Performance& p, const Render& r);

// Largest sample difference between two renders of equal length in dBFS (-inf when identical).
double maxDifferenceDbfs(const Render& a, const Render& b);

// The stored references, by render name.
using References = std::map<std::string, Features>;
References readReferences(const std::string& path, std::string& error);
bool writeReferences(const std::string& path, const References& refs, const std::string& header);

// Every feature of `now` that moved beyond its tolerance from `was`, one line each ("n2 pitch +3.20
// cents (was 12.00, now 15.20; tolerance 0.5)"). `all` lists every change, however small.
std::vector<std::string> compareFeatures(const Features& was, const Features& now, bool all = false);
} // namespace ostria::test::guard
