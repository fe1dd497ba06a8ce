/*
 * Renders a scripted performance through a fresh engine, then turns the render into comparable
 * features: a hash of every sample bit, pitch and level per labelled window, and octave-band
 * levels. A Performance is built by chaining midi, call and window. render plays its actions at
 * their exact sample positions, and measure derives Features from the result. readReferences and
 * writeReferences move Features through a line-based text file, with three decimals and "-" for
 * NaN. compareFeatures lists what moved beyond the header's tolerances, while maxDifferenceDbfs
 * compares two renders sample by sample.
 */
#include "SoundGuard.h"

#include "Pitch.h"
#include "SignalMeasure.h"
#include "ViolinEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#if defined(__SSE__) || defined(__x86_64__)
#include <pmmintrin.h>
#include <xmmintrin.h>
// Only when this is defined does ScopedFlushToZero touch MXCSR; otherwise it is empty and
// rendering keeps the default floating-point mode.
#define QV_GUARD_HAS_MXCSR 1
#endif

namespace ostria::test::guard
{
Performance& Performance::midi(double at, MidiBytes m)
{
    // The message bytes are captured by value, so they are applied only when render reaches this
    // time.
    actions.push_back({at, [m](ViolinEngine& e) { e.handleMidi(m.status, m.data1, m.data2); }});
    return *this;
}

Performance& Performance::call(double at, std::function<void(ViolinEngine&)> f)
{
    actions.push_back({at, std::move(f)});
    return *this;
}

Performance& Performance::window(std::string label, double from, double to, bool pitched)
{
    // With pitched false, measure records only the level and leaves the pitch NaN.
    windows.push_back({std::move(label), from, to, pitched});
    return *this;
}

namespace
{
// The processor renders with flush-to-zero and denormals-are-zero set; so does the guard.
struct ScopedFlushToZero
{
#ifdef QV_GUARD_HAS_MXCSR
    // The default member initialiser runs before the constructor body, so saved holds the mode
    // from before the change and the destructor restores exactly that.
    unsigned saved = _mm_getcsr();
    ScopedFlushToZero()
    {
        // 0x8000 is the MXCSR flush-to-zero bit and 0x0040 denormals-are-zero.
        _mm_setcsr(saved | 0x8040u);
    }
    ~ScopedFlushToZero()
    {
        _mm_setcsr(saved);
    }
#endif
};

double clampDb(double db)
{
    // Silence gives log10(0) = -inf, and NaN can also arrive; both become kFloorDb, as does
    // anything below it.
    return std::isfinite(db) ? std::max(db, kFloorDb) : kFloorDb;
}

double powerDb(double meanSquare)
{
    // For example, a full-scale sine has mean square 0.5, which gives about -3.01 dB.
    return clampDb(10.0 * std::log10(meanSquare));
}
// The median pitch of 50 ms frames over the violin's whole compass and its harmonics (so that an octave
// slip shows), in cents against 440 Hz. A window without one clear pitch (fewer than two thirds of its
// frames within 50 cents of the median) has none: its median would flip between candidates on the
// slightest change.
double windowPitchCents(const std::vector<float>& mono, double rate, double from, double to)
{
    // 2400 samples at 48 kHz. frames counts every frame, including those with no pitch found, so
    // unvoiced frames count against agreement.
    const int frame = int(0.05 * rate);
    std::vector<double> cents;
    int frames = 0;
    for (int i = std::max(0, int(from * rate)); i + frame <= std::min(int(mono.size()), int(to * rate));
         i += frame, ++frames)
    {
        const double hz = estimatePitchHz(mono.data() + i, frame, rate, 150.0, 4500.0);
        if (hz > 0.0) cents.push_back(centsBetween(hz, 440.0));
    }
    if (cents.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(cents.begin(), cents.end());
    // For an even count this takes the upper of the two middle values.
    const double median = cents[cents.size() / 2];
    const auto agreeing =
        std::count_if(cents.begin(), cents.end(), [&](double c) { return std::fabs(c - median) < 50.0; });
    // With 9 frames, 6 agreeing gives 18 >= 18 and keeps the median; 5 agreeing gives NaN.
    return 3 * agreeing >= 2 * frames ? median : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

Render render(const Performance& p, int maxBlock)
{
    // Restored when render returns, so the caller's mode is unchanged.
    ScopedFlushToZero ftz;
    EngineRig rig(p.hostRate, p.params, p.standardMidi);
    // The actions are copied so p stays const. stable_sort keeps same-time actions in the order
    // they were added, such as a note-on before its pressure.
    auto actions = p.actions;
    std::stable_sort(actions.begin(), actions.end(),
                     [](const Action& a, const Action& b) { return a.at < b.at; });

    Render r;
    r.rate = p.hostRate;
    const int total = int(std::lround(p.seconds * p.hostRate));
    r.left.assign(size_t(total), 0.0f);
    r.right.assign(size_t(total), 0.0f);
    size_t next = 0;
    for (int done = 0; done < total;)
    {
        // Every action whose rounded sample position is at or before done is applied before any
        // further rendering, including actions with negative times.
        while (next < actions.size() && std::lround(actions[next].at * p.hostRate) <= done)
            actions[next++].apply(*rig.engine);
        // Actions timed after the last sample are never applied.
        int chunk = std::min(maxBlock, total - done);
        if (next < actions.size())
            chunk = std::min(chunk, int(std::lround(actions[next].at * p.hostRate)) - done);
        rig.engine->renderRange(r.left.data() + done, r.right.data() + done, chunk);
        done += chunk;
    }
    return r;
}

uint64_t hashSamples(const Render& r)
{
    // These are the 64-bit FNV-1a offset basis and prime. Each float's bytes go in low to high,
    // left then right per sample, so swapping channels changes the hash.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](float x)
    {
        uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (u >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        mix(r.left[i]);
        mix(r.right[i]);
    }
    return h;
}

Features measure(const Performance& p, const Render& r)
{
    Features f;
    f.hash = hashSamples(r);

    std::vector<float> mono(r.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (r.left[i] + r.right[i]);

    for (const Window& w : p.windows)
    {
        WindowFeatures wf;
        wf.label = w.label;
        wf.pitchCents = std::numeric_limits<double>::quiet_NaN();
        if (w.pitched) wf.pitchCents = windowPitchCents(mono, r.rate, w.from, w.to);
        const size_t a = size_t(std::max(0.0, w.from * r.rate));
        // The window is clipped to the render; an empty or inverted span gives kFloorDb.
        const size_t b = std::min(r.left.size(), size_t(w.to * r.rate));
        double sum = 0.0;
        for (size_t i = a; i < b; ++i)
            sum += 0.5 * (double(r.left[i]) * r.left[i] + double(r.right[i]) * r.right[i]);
        wf.levelDb = b > a ? powerDb(sum / double(b - a)) : kFloorDb;
        f.windows.push_back(wf);
    }

    // Mean-square level per octave band from Hann-windowed frames of both channels: a full-scale sine
    // reads -3 dB in its band.
    const size_t n = 4096;
    // The sum of squared Hann weights divides out the window's gain.
    double windowEnergy = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kTestPi * double(i) / double(n));
        windowEnergy += w * w;
    }
    std::vector<double> power(n / 2 + 1, 0.0);
    int frames = 0;
    // Only whole 4096-sample frames are used, and a trailing remainder is ignored. A render
    // shorter than 4096 samples gives kFloorDb in every band.
    for (size_t s = 0; s + n <= r.left.size(); s += n, ++frames)
        for (const auto* ch : {&r.left, &r.right})
        {
            const auto ps = powerSpectrum(*ch, s, n);
            for (size_t k = 0; k < ps.size(); ++k)
                power[k] += 0.5 * ps[k];
        }
    for (int band = 0; band < kBands; ++band)
    {
        double sum = 0.0;
        for (size_t k = 0; k < power.size(); ++k)
        {
            const double hz = double(k) * r.rate / double(n);
            // Bin k lies at k*rate/n, about 11.7 Hz apart at 48 kHz. Bands are half-open, so a bin
            // at exactly 20000 Hz is counted in none.
            if (hz >= kBandEdgesHz[band] && hz < kBandEdgesHz[band + 1]) sum += power[k];
        }
        f.bandsDb.push_back(frames > 0 ? powerDb(2.0 * sum / (double(frames) * double(n) * windowEnergy))
                                       : kFloorDb);
    }
    // Kept to the file's precision, so that a fresh measurement and a stored one compare alike.
    auto round3 = [](double& x) { x = std::isnan(x) ? x : std::round(x * 1000.0) / 1000.0; };
    for (auto& w : f.windows)
    {
        // NaN stays NaN so that it is written and read back as "-".
        round3(w.pitchCents);
        round3(w.levelDb);
    }
    for (double& b : f.bandsDb)
        round3(b);
    return f;
}

double maxDifferenceDbfs(const Render& a, const Render& b)
{
    double worst = 0.0;
    const size_t n = std::min(a.left.size(), b.left.size());
    for (size_t i = 0; i < n; ++i)
        worst = std::max(
            {worst, std::fabs(double(a.left[i]) - b.left[i]), std::fabs(double(a.right[i]) - b.right[i])});
    // Only the overlapping length is compared. Renders of different length are forced to 0 dBFS,
    // and identical ones give log10(0) = -inf.
    if (a.left.size() != b.left.size()) worst = 1.0;
    return 20.0 * std::log10(worst);
}

// ---- The reference file ----------------------------------------------------------------------------------
// # comment lines
// render <name> <hash as 16 hex digits>
//   window <label> <pitch in cents against 440 Hz, or -> <level dB>
//   bands <dB> ... (one per octave band)
// end

namespace
{
std::string number(double x)
{
    // parseNumber reads "-" back as NaN.
    if (std::isnan(x)) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", x);
    return buf;
}

double parseNumber(const std::string& s)
{
    // stod throws on anything else, which readReferences catches.
    return s == "-" ? std::numeric_limits<double>::quiet_NaN() : std::stod(s);
}
} // namespace

References readReferences(const std::string& path, std::string& error)
{
    References refs;
    std::ifstream in(path);
    if (!in)
    {
        error = "cannot read " + path;
        // A missing file yields an empty map with error set.
        return refs;
    }
    std::string line, current;
    int lineNo = 0;
    try
    {
        while (std::getline(in, line))
        {
            ++lineNo;
            std::istringstream words(line);
            std::string key;
            // Blank lines and lines whose first word starts with '#' are skipped.
            if (!(words >> key) || key[0] == '#') continue;
            if (key == "render")
            {
                std::string hash;
                // From here, window and bands lines belong to this name until end. A repeated name
                // appends to the same entry.
                words >> current >> hash;
                // stoull throws on a missing or non-hex hash, and the catch below handles it.
                refs[current].hash = std::stoull(hash, nullptr, 16);
            }
            else if (key == "window" && !current.empty())
            {
                WindowFeatures w;
                std::string pitch, level;
                words >> w.label >> pitch >> level;
                w.pitchCents = parseNumber(pitch);
                w.levelDb = parseNumber(level);
                refs[current].windows.push_back(w);
            }
            else if (key == "bands" && !current.empty())
            {
                std::string v;
                while (words >> v)
                    refs[current].bandsDb.push_back(parseNumber(v));
            }
            else if (key == "end")
                current.clear();
            else
                throw std::invalid_argument(key);
        }
    }
    catch (const std::exception&)
    {
        // Reading stops at the first bad line. refs keeps what was read before it, and error names
        // the file and line.
        error = path + ":" + std::to_string(lineNo) + ": cannot read \"" + line + "\"";
    }
    return refs;
}

bool writeReferences(const std::string& path, const References& refs, const std::string& header)
{
    // The file is truncated. header is written verbatim, so its lines need their own '#' and
    // newlines to read back.
    std::ofstream out(path);
    out << header;
    // std::map yields names in sorted order, so the same references always write the same file.
    for (const auto& [name, f] : refs)
    {
        char hash[24];
        // The hash is zero-padded to 16 hex digits, matching the base-16 stoull in readReferences.
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(f.hash));
        out << "render " << name << ' ' << hash << '\n';
        for (const auto& w : f.windows)
            out << "  window " << w.label << ' ' << number(w.pitchCents) << ' ' << number(w.levelDb) << '\n';
        out << "  bands";
        for (double b : f.bandsDb)
            out << ' ' << number(b);
        out << "\nend\n";
    }
    // Returns false if opening or any write failed.
    return bool(out);
}

std::vector<std::string> compareFeatures(const Features& was, const Features& now, bool all)
{
    std::vector<std::string> moved;
    auto check = [&](const std::string& what, double a, double b, double tolerance, const char* unit)
    {
        // Both NaN means both windows are unpitched, which counts as a match.
        if (std::isnan(a) && std::isnan(b)) return;
        const bool oneMissing = std::isnan(a) != std::isnan(b);
        const double delta = b - a;
        // A value is reported when exactly one side is NaN, when the change exceeds the tolerance,
        // or, with all, on any nonzero change. For example, pitch 12.000 to 12.400 passes unless
        // all is set.
        if (!oneMissing && std::fabs(delta) <= tolerance && !(all && delta != 0.0)) return;
        char buf[200];
        if (oneMissing)
            std::snprintf(buf, sizeof buf, "%s: was %s, now %s (tolerance %g %s)", what.c_str(),
                          number(a).c_str(), number(b).c_str(), tolerance, unit);
        else
            std::snprintf(buf, sizeof buf, "%s %+.3f %s (was %.3f, now %.3f; tolerance %g)", what.c_str(),
                          delta, unit, a, b, tolerance);
        moved.push_back(buf);
    };

    for (const auto& w : now.windows)
    {
        // Windows are matched by label; with duplicate labels, each one matches the first
        // reference window of that name.
        const auto old = std::find_if(was.windows.begin(), was.windows.end(),
                                      [&](const WindowFeatures& o) { return o.label == w.label; });
        if (old == was.windows.end())
        {
            moved.push_back(w.label + ": no reference");
            continue;
        }
        check(w.label + " pitch", old->pitchCents, w.pitchCents, kPitchToleranceCents, "cents");
        check(w.label + " level", old->levelDb, w.levelDb, kLevelToleranceDb, "dB");
    }
    for (const auto& o : was.windows)
        if (std::none_of(now.windows.begin(), now.windows.end(),
                         [&](const WindowFeatures& w) { return w.label == o.label; }))
            moved.push_back(o.label + ": no longer measured");

    // When the counts differ, only the counts are reported and no single band is compared.
    if (was.bandsDb.size() != now.bandsDb.size())
        moved.push_back("band count " + std::to_string(was.bandsDb.size()) + " -> " +
                        std::to_string(now.bandsDb.size()));
    else
        for (size_t i = 0; i < now.bandsDb.size(); ++i)
        {
            char band[40];
            std::snprintf(band, sizeof band, "band %g-%g Hz", kBandEdgesHz[i], kBandEdgesHz[i + 1]);
            check(band, was.bandsDb[i], now.bandsDb[i], kBandToleranceDb, "dB");
        }
    return moved;
}
} // namespace ostria::test::guard
