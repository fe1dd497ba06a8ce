// The sound guard: short reference performances rendered through the engine and compared with the stored
// references in sound_guard.ref, by a hash of the exact samples and by measured features within
// tolerances a listener cannot hear (SoundGuard.h states them).
//
// When a change of sound is meant, regenerate the references and commit the file:
//   QV_REGENERATE_SOUND_GUARD=1 build/engine_tests --gtest_filter='*SoundGuard*'
// rewrites hashes and features and prints what changed. When only the bits are meant to change (an
// optimisation that must keep the sound), QV_REGENERATE_SOUND_GUARD=hashes rewrites the hashes of the
// renders whose features all stay within tolerance and leaves the stored features as they were.

#include "SoundGuard.h"

#include "ViolinEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace ostria::test::guard
{
namespace
{
const char* const kReferencePath = QV_SOUND_GUARD_REFERENCE;

const char* const kHeader =
    "# Sound guard references: features of the engine's reference performances (tests/engine/"
    "test_sound_guard.cpp).\n"
    "# Written by QV_REGENERATE_SOUND_GUARD=1 build/engine_tests --gtest_filter='*SoundGuard*'; do not "
    "edit.\n"
    "# render <name> <FNV-1a hash of the samples>\n"
    "#   window <label> <pitch, cents against 440 Hz, or -> <level, dB mean square>\n"
    "#   bands <dB per octave band from 100 Hz: 100-200 ... 12800-20000>\n";

enum class Regenerate
{
    no,
    everything,
    hashes
};

Regenerate regenerateMode()
{
    const char* v = std::getenv("QV_REGENERATE_SOUND_GUARD");
    if (v == nullptr || *v == '\0' || std::strcmp(v, "0") == 0) return Regenerate::no;
    return std::strcmp(v, "hashes") == 0 ? Regenerate::hashes : Regenerate::everything;
}

struct Note
{
    int note;
    double on, off;
    int velocity = 100;
    int channel = 1;
};

Performance& play(Performance& p, std::initializer_list<Note> notes)
{
    for (const Note& n : notes)
    {
        p.midi(n.on, midi::noteOn(n.note, n.velocity, n.channel));
        p.midi(n.off, midi::noteOff(n.note, 0, n.channel));
    }
    return p;
}

Performance detache(double rate, const char* name)
{
    Performance p;
    p.name = name;
    p.hostRate = rate;
    p.seconds = 2.2;
    // Separate strokes, the first A4 stopped on the D string (vibrato avoids the open string).
    play(p, {{69, 0.0, 0.44, 100}, {71, 0.45, 0.89, 80}, {74, 0.9, 1.34, 112}, {66, 1.35, 1.79, 90}});
    p.window("n1", 0.15, 0.42).window("n2", 0.6, 0.87).window("n3", 1.05, 1.32).window("n4", 1.5, 1.77);
    p.window("tail", 1.85, 2.2, false);
    return p;
}

Performance legatoGlide()
{
    Performance p;
    p.name = "legato_glide_48k";
    p.seconds = 1.9;
    // Each note starts before the last one ends: one stroke, gliding from note to note.
    play(p, {{64, 0.0, 0.52, 100}, {67, 0.5, 1.02, 90}, {71, 1.0, 1.6, 105}});
    p.window("n1", 0.2, 0.48)
        .window("glide", 0.5, 0.62, false)
        .window("n2", 0.7, 0.98)
        .window("n3", 1.2, 1.58);
    p.window("tail", 1.65, 1.9, false);
    return p;
}

Performance pizzicato()
{
    Performance p;
    p.name = "pizzicato_48k";
    p.seconds = 1.8;
    // All on the D string ("Sul D"), so that each pluck takes over the ringing string.
    p.params.stringChoice = 2;
    p.midi(0.0, midi::noteOn(25, 100)).midi(0.01, midi::noteOff(25)); // key switch "Pizzicato"
    play(p, {{64, 0.05, 0.4, 100}, {67, 0.45, 0.8, 70}, {71, 0.85, 1.2, 120}, {74, 1.25, 1.6, 100}});
    p.window("n1", 0.08, 0.38).window("n2", 0.48, 0.78).window("n3", 0.88, 1.18).window("n4", 1.28, 1.58);
    p.window("tail", 1.6, 1.8, false);
    return p;
}

Performance harmonics()
{
    Performance p;
    p.name = "harmonics_48k";
    p.seconds = 2.0;
    p.params.articulation = 2;
    // The E string's 2nd, 3rd and 4th harmonics, each taking over the string from the last.
    play(p, {{88, 0.0, 0.55, 100}, {95, 0.6, 1.15, 100}, {100, 1.2, 1.75, 110}});
    p.window("n1", 0.25, 0.55).window("n2", 0.85, 1.15).window("n3", 1.45, 1.75);
    return p;
}

Performance chords()
{
    Performance p;
    p.name = "chords_48k";
    p.seconds = 2.5;
    // Three notes within the chord window, twice; after the decision delay the two highest sound.
    play(p, {{55, 0.0, 1.2, 100}, {62, 0.01, 1.2, 100}, {69, 0.02, 1.2, 100}});
    play(p, {{64, 1.3, 2.3, 110}, {71, 1.31, 2.3, 110}, {79, 1.32, 2.3, 110}});
    p.window("c1_attack", 0.0, 0.2, false).window("c1", 0.3, 1.1, false);
    p.window("c2_attack", 1.3, 1.5, false).window("c2", 1.6, 2.2, false);
    return p;
}

Performance mpe(double rate, const char* name)
{
    Performance p;
    p.name = name;
    p.hostRate = rate;
    p.seconds = 2.4;
    // Member channels with their own pressure, timbre and bends (the MPE bend range is 48 semitones).
    p.midi(0.0, midi::noteOn(67, 90, 2));
    for (int i = 0; i <= 10; ++i)
        p.midi(0.05 * i, midi::channelPressure(20 + 9 * i, 2));
    p.midi(0.3, midi::cc(74, 90, 2));
    for (int i = 1; i <= 8; ++i) // a two-semitone slide up
        p.midi(0.66 + 0.01 * i, midi::pitchBend(int(std::lround(8192.0 * 2.0 / 48.0 * i / 8.0)), 2));
    p.midi(1.2, midi::noteOff(67, 0, 2));
    p.midi(1.3, midi::noteOn(74, 80, 3)).midi(1.3, midi::channelPressure(80, 3));
    p.midi(1.7, midi::pitchBend(-int(std::lround(8192.0 / 48.0)), 3));
    p.midi(1.8, midi::channelPressure(110, 3));
    p.midi(2.1, midi::noteOff(74, 0, 3));
    p.window("swell", 0.1, 0.3, false).window("n1", 0.35, 0.65).window("n1_bent", 0.85, 1.15);
    p.window("n2", 1.45, 1.68).window("n2_bent", 1.85, 2.08);
    return p;
}

// Two notes on one string (the second stays on the D string, close above the first), for each voicing of
// the strings and of the body.
Performance voicing(const char* name, int strings, int body)
{
    Performance p;
    p.name = name;
    p.seconds = 1.6;
    p.params.stringsVoicing = strings;
    p.params.bodyVoicing = body;
    play(p, {{67, 0.0, 0.8, 100}, {71, 0.85, 1.35, 100}});
    p.window("n1", 0.3, 0.78).window("n2", 1.05, 1.33).window("tail", 1.4, 1.6, false);
    return p;
}

Performance reverbRoom()
{
    Performance p;
    p.name = "reverb_room_48k";
    p.seconds = 2.2;
    p.params.reverbMix = 0.6f;
    p.params.roomSize = 0.9f;
    play(p, {{72, 0.0, 0.48, 100}, {79, 0.5, 0.98, 100}});
    p.window("n1", 0.2, 0.45).window("n2", 0.7, 0.95).window("tail", 1.2, 2.2, false);
    return p;
}

// Bow driven by the mod wheel, expression, a channel bend, the host's wheel and bend parameters, the
// tone shelves, the volume and another tuning, in "Standard" mode.
Performance controllers()
{
    Performance p;
    p.name = "controllers_48k";
    p.seconds = 2.0;
    p.standardMidi = true;
    p.params.bowControl = 2;
    p.params.a4Hz = 442.0f;
    p.params.bassDb = 6.0f;
    p.params.trebleDb = -6.0f;
    p.params.volumeDb = -6.0f;
    p.params.contact = 0.8f;
    p.params.vibratoDepth = 0.6f;
    p.midi(0.0, midi::cc(1, 10)).midi(0.0, midi::noteOn(72, 100, 5));
    for (int i = 1; i <= 20; ++i)
        p.midi(0.05 * i, midi::cc(1, 10 + 5 * i));
    p.midi(0.7, midi::cc(11, 70));
    p.midi(1.1, midi::pitchBend(8191 / 2, 7)); // one semitone up with a range of 2
    p.call(1.4, [](ViolinEngine& e) { e.setPitchBend(0.0f); });
    p.call(1.5, [](ViolinEngine& e) { e.setModWheel(0.4f); });
    p.call(1.5,
           [params = p.params](ViolinEngine& e) mutable
           {
               params.volumeDb = 0.0f; // glides with 20 ms
               e.applyParams(params);
           });
    p.midi(1.8, midi::noteOff(72, 0, 5));
    p.window("crescendo", 0.1, 0.6, false).window("n1", 0.75, 1.05).window("bent", 1.2, 1.38);
    p.window("wheel", 1.55, 1.78);
    return p;
}

Performance quickDetache()
{
    Performance p;
    p.name = "quick_detache_48k";
    p.seconds = 1.1;
    // Short notes close together: quick re-strokes.
    for (int i = 0; i < 8; ++i)
        play(p, {{i % 2 ? 76 : 74, 0.1 * i, 0.1 * i + 0.08, 95}});
    p.window("run", 0.0, 0.8, false).window("tail", 0.8, 1.1, false);
    return p;
}

std::vector<Performance> performances()
{
    return {detache(44100.0, "detache_44k"),
            detache(48000.0, "detache_48k"),
            detache(96000.0, "detache_96k"),
            legatoGlide(),
            pizzicato(),
            harmonics(),
            chords(),
            mpe(48000.0, "mpe_48k"),
            mpe(96000.0, "mpe_96k"),
            voicing("voicing_bright_smooth_48k", 0, 0),
            voicing("voicing_mellow_48k", 1, 0),
            voicing("voicing_steel_48k", 2, 0),
            voicing("voicing_wood_48k", 0, 1),
            voicing("voicing_wood_drift_48k", 0, 2),
            reverbRoom(),
            controllers(),
            quickDetache()};
}

std::string hex(uint64_t h)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Writes one render's new features into the reference file and prints what changed.
void regenerate(const std::string& name, const Features& now, Regenerate mode)
{
    std::string error;
    References refs = readReferences(kReferencePath, error); // a missing file starts empty
    const auto old = refs.find(name);
    if (old == refs.end())
    {
        std::printf("[sound guard] %s: new reference written\n", name.c_str());
        refs[name] = now;
    }
    else
    {
        const auto changes = compareFeatures(old->second, now, true);
        const auto moved = compareFeatures(old->second, now);
        if (mode == Regenerate::hashes && !moved.empty())
        {
            std::string list;
            for (const auto& m : moved)
                list += "\n  " + name + " " + m;
            ADD_FAILURE() << name << ": features moved beyond tolerance; hash NOT rewritten:" << list;
            return;
        }
        std::printf("[sound guard] %s: hash %s%s\n", name.c_str(),
                    old->second.hash == now.hash ? "unchanged"
                                                 : (hex(old->second.hash) + " -> " + hex(now.hash)).c_str(),
                    mode == Regenerate::hashes ? " (features kept)" : "");
        if (mode == Regenerate::everything)
        {
            for (const auto& c : changes)
                std::printf("[sound guard]   %s\n", c.c_str());
            old->second = now;
        }
        else
            old->second.hash = now.hash;
    }
    ASSERT_TRUE(writeReferences(kReferencePath, refs, kHeader)) << "cannot write " << kReferencePath;
}

} // namespace

// Test names carry the render's name; the performance itself prints as that name.
void PrintTo(const Performance& p, std::ostream* os)
{
    *os << p.name;
}

namespace
{
class SoundGuard : public ::testing::TestWithParam<Performance>
{
};

// Each reference performance against its stored references: the features within tolerance first (what a
// listener would hear), then the exact samples.
TEST_P(SoundGuard, RenderMatchesItsReference)
{
    const Performance& p = GetParam();
    const Render r = render(p);
    const Features now = measure(p, r);

    const Regenerate mode = regenerateMode();
    if (mode != Regenerate::no)
    {
        regenerate(p.name, now, mode);
        return;
    }

    std::string error;
    const References refs = readReferences(kReferencePath, error);
    ASSERT_TRUE(error.empty()) << error;
    const auto ref = refs.find(p.name);
    ASSERT_NE(ref, refs.end()) << "no reference for render " << p.name
                               << "; write one with QV_REGENERATE_SOUND_GUARD=1";

    const auto moved = compareFeatures(ref->second, now);
    std::string list;
    for (const auto& m : moved)
        list += "\n  " + p.name + " " + m;
    EXPECT_TRUE(moved.empty()) << "render " << p.name << ": " << moved.size()
                               << " feature(s) moved beyond what a listener cannot hear:" << list
                               << "\nIf the change is meant, regenerate with QV_REGENERATE_SOUND_GUARD=1.";

    EXPECT_EQ(hex(ref->second.hash), hex(now.hash))
        << "render " << p.name << ": the samples changed"
        << (moved.empty() ? " although every feature stays within tolerance. If only the bits were meant to "
                            "change, rewrite the hashes with QV_REGENERATE_SOUND_GUARD=hashes."
                          : ".");
}

INSTANTIATE_TEST_SUITE_P(Renders, SoundGuard, ::testing::ValuesIn(performances()),
                         [](const ::testing::TestParamInfo<Performance>& param) { return param.param.name; });

// The reference file holds exactly the renders above, so that none is silently left unchecked.
TEST(SoundGuardReferences, ListExactlyTheReferencePerformances)
{
    std::string error;
    References refs = readReferences(kReferencePath, error);
    std::set<std::string> names;
    for (const auto& p : performances())
        names.insert(p.name);
    if (regenerateMode() == Regenerate::everything)
    {
        bool stale = false;
        for (auto it = refs.begin(); it != refs.end();)
            if (names.count(it->first) == 0)
            {
                std::printf("[sound guard] %s: no longer rendered; reference removed\n", it->first.c_str());
                it = refs.erase(it);
                stale = true;
            }
            else
                ++it;
        if (stale)
        {
            ASSERT_TRUE(writeReferences(kReferencePath, refs, kHeader));
        }
        return;
    }
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& [name, f] : refs)
    {
        EXPECT_EQ(1u, names.count(name)) << "reference " << name << " belongs to no performance";
        EXPECT_EQ(size_t(kBands), f.bandsDb.size()) << name;
    }
    for (const auto& name : names)
        EXPECT_EQ(1u, refs.count(name)) << "render " << name << " has no reference";
}

// ---- The guard's own checks: it sees what it is meant to see ----------------------------------------

Performance heldNote()
{
    Performance p;
    p.name = "held_note";
    p.seconds = 0.8;
    play(p, {{74, 0.0, 0.7, 100}});
    p.window("n1", 0.3, 0.68);
    return p;
}

// A fifth of a decibel of volume and a little over a cent of tuning are both reported, with the
// window that moved; the same render measured twice reports nothing.
TEST(SoundGuardChecks, ReportSmallLevelAndPitchChanges)
{
    const Performance p = heldNote();
    const Render r = render(p);
    const Features f = measure(p, r);
    ASSERT_TRUE(std::isfinite(f.windows[0].pitchCents));
    EXPECT_TRUE(compareFeatures(f, measure(p, r)).empty());

    Render louder = r;
    const float gain = float(std::pow(10.0, 0.2 / 20.0));
    for (size_t i = 0; i < louder.left.size(); ++i)
    {
        louder.left[i] *= gain;
        louder.right[i] *= gain;
    }
    const auto levelMoves = compareFeatures(f, measure(p, louder));
    ASSERT_EQ(1u, levelMoves.size());
    EXPECT_NE(std::string::npos, levelMoves[0].find("n1 level +0.200 dB")) << levelMoves[0];

    Performance detuned = p;
    detuned.params.a4Hz = 440.3f; // +1.18 cents
    const Features fd = measure(detuned, render(detuned));
    EXPECT_NE(f.hash, fd.hash);
    const auto pitchMoves = compareFeatures(f, fd);
    ASSERT_FALSE(pitchMoves.empty());
    EXPECT_NE(std::string::npos, pitchMoves[0].find("n1 pitch +1.")) << pitchMoves[0];
}

// The processor splits its blocks at MIDI events and hosts choose their block sizes: neither may change
// the sound. Compared as a reference path, within -80 dBFS.
TEST(SoundGuardChecks, BlockSizeDoesNotChangeTheSamples)
{
    const Performance p = legatoGlide();
    const Render whole = render(p, 512);
    const Render pieces = render(p, 37);
    EXPECT_LT(maxDifferenceDbfs(whole, pieces), kPathDifferenceDbfs);
    EXPECT_EQ(hashSamples(whole), hashSamples(pieces)) << "within tolerance, but not bit for bit";
}
} // namespace
} // namespace ostria::test::guard
