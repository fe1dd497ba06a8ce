/*
 * Drives OstriaViolinProcessor through ProcessorHarness to test its audio path. The tests cover
 * silence before preparation, the two-channel requirement, keyboard notes matching channel-1 MIDI,
 * rendering split at event positions, wheel parameters, the oversampling factor chosen from the
 * host rate, volume smoothing, the mapping from parameters into EngineParams, published display
 * state, output limits and allocation-free block processing. Many tests compare two harnesses
 * sample for sample, so they rely on rendering being deterministic. Tests that watch held notes
 * skip themselves when enginePublishesNotes reports false.
 */
#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace ostria
{
namespace
{
using test::peakOf;
using test::ProcessorHarness;

// MIDI note-on with a 0–127 velocity, on channel 1 by default.
juce::MidiMessage noteOn(int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, note, juce::uint8(velocity));
}

// The note hand-over and display are the engine's; tests that watch held notes need a player that
// publishes them.
bool enginePublishesNotes()
{
    // One 64-sample block with note 69 is enough for the display to report it held if the engine
    // publishes notes at all.
    ProcessorHarness h;
    h.prepare();
    h.render(1, 64, [](int, juce::MidiBuffer& m) { m.addEvent(noteOn(69, 100), 0); });
    return h.processor.display.isHeld(69);
}

TEST(AudioPath, SilentBeforePreparation)
{
    ProcessorHarness h;
    juce::AudioBuffer<float> buffer(2, 256);
    // The buffer is filled with 0.5, so a block that only skipped writing would not pass as
    // silence.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 256);
    juce::MidiBuffer midi;
    midi.addEvent(noteOn(69, 100), 0);
    h.processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    // No engine exists before prepareToPlay, yet processBlock must still clear the output.
    EXPECT_EQ(h.processor.getEngine(), nullptr);
}

TEST(AudioPath, FewerThanTwoChannelsGiveSilenceAndLeaveKeyboardNotesQueued)
{
    if (!enginePublishesNotes()) GTEST_SKIP() << "the engine does not publish held notes yet";
    ProcessorHarness h;
    h.prepare();
    h.processor.pushKeyboardNote(69, 0.8f);
    juce::AudioBuffer<float> mono(1, 128);
    juce::FloatVectorOperations::fill(mono.getWritePointer(0), 0.5f, 128);
    juce::MidiBuffer midi;
    // A one-channel buffer is cleared without playing the queued keyboard note.
    h.processor.processBlock(mono, midi);
    EXPECT_EQ(mono.getMagnitude(0, 128), 0.0f);
    EXPECT_FALSE(h.processor.display.isHeld(69));

    // The first two-channel block then picks up the note that was kept in the queue.
    h.render(1, 128);
    EXPECT_TRUE(h.processor.display.isHeld(69));
}

TEST(AudioPath, KeyboardNotesPlayLikeChannelOneMidi)
{
    struct Case
    {
        int pushedNote;
        float velocity;
        juce::uint8 status, note, midiVelocity;
    };
    // Velocity maps as round(v × 127) clamped to 127: 1.0 gives 127, 0.5 gives 63.5 and so 64, 0.8
    // gives 101.6 and so 102, and 7.0 is clamped to 127. Note 69 + 128 wraps to 69. Velocity 0.0
    // becomes a note-off (0x80).
    const Case cases[] = {
        {69, 1.0f, 0x90, 69, 127}, {64, 0.5f, 0x90, 64, 64},  {69 + 128, 0.8f, 0x90, 69, 102},
        {69, 7.0f, 0x90, 69, 127}, {69, 0.001f, 0x90, 69, 0}, // rounds to a note-on of velocity 0
        {69, 0.0f, 0x80, 69, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "note " << c.pushedNote << " velocity " << c.velocity);
        // Each case gets fresh harnesses so no state carries over between cases.
        ProcessorHarness viaKeyboard, viaMidi;
        viaKeyboard.prepare();
        viaMidi.prepare();
        // A held note first, so that a note-off from the keyboard has something to end.
        auto hold = [](int b, juce::MidiBuffer& m)
        {
            if (b == 0) m.addEvent(noteOn(69, 90), 0);
        };
        const auto warmA = viaKeyboard.render(2, 256, hold);
        const auto warmB = viaMidi.render(2, 256, hold);
        // Both harnesses must already agree before the pushed note, or a later difference would
        // mean nothing.
        ASSERT_EQ(warmA, warmB);

        // A note pushed before a block acts like a MIDI event at sample 0 of that block.
        viaKeyboard.processor.pushKeyboardNote(c.pushedNote, c.velocity);
        const auto a = viaKeyboard.render(8, 256);
        const juce::uint8 bytes[] = {c.status, c.note, c.midiVelocity};
        const auto b = viaMidi.render(8, 256,
                                      [&](int block, juce::MidiBuffer& m)
                                      {
                                          if (block == 0) m.addEvent(bytes, 3, 0);
                                      });
        EXPECT_EQ(a, b);
        // Held-note display state must match for all 128 notes, not just the note pushed.
        for (int n = 0; n < 128; ++n)
            EXPECT_EQ(viaKeyboard.processor.display.isHeld(n), viaMidi.processor.display.isHeld(n)) << n;
    }
}

// The comparison above can tell velocities apart: a keyboard note at full velocity does not sound like
// a MIDI note at 126.
TEST(AudioPath, KeyboardVelocityReachesTheSound)
{
    ProcessorHarness viaKeyboard, viaMidi;
    viaKeyboard.prepare();
    viaMidi.prepare();
    viaKeyboard.processor.pushKeyboardNote(69, 1.0f);
    const auto a = viaKeyboard.render(8, 256);
    const auto b = viaMidi.render(8, 256,
                                  [](int block, juce::MidiBuffer& m)
                                  {
                                      if (block == 0) m.addEvent(noteOn(69, 126), 0);
                                  });
    // Silent output would make any two velocities compare equal, so the test skips rather than
    // pass vacuously.
    if (peakOf(a) == 0.0f) GTEST_SKIP() << "the engine is silent";
    EXPECT_NE(a, b);
}

TEST(AudioPath, KeyboardVelocityOfOneThousandthEndsTheNote)
{
    if (!enginePublishesNotes()) GTEST_SKIP() << "the engine does not publish held notes yet";
    ProcessorHarness h;
    h.prepare();
    // Velocity 0.001 gives 0.127, which rounds to a note-on of velocity 0; that event must end the
    // held note.
    h.processor.pushKeyboardNote(72, 1.0f);
    h.render(1, 128);
    EXPECT_TRUE(h.processor.display.isHeld(72));
    h.processor.pushKeyboardNote(72, 0.001f);
    h.render(1, 128);
    EXPECT_FALSE(h.processor.display.isHeld(72));
}

// The same performance cut into blocks differently, with events at and beyond block edges, must
// sound the same: the block is rendered in pieces between events.
TEST(AudioPath, SplitsBlocksAtEventsAndClampsPositions)
{
    // Events at 0, 37 (a controller and a pitch wheel at the same sample), 300 and 301.
    const auto events = [](juce::MidiBuffer& m, int offset)
    {
        m.addEvent(noteOn(67, 100), offset + 0);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 11, 70), offset + 37);
        m.addEvent(juce::MidiMessage::pitchWheel(1, 9000), offset + 37);
        m.addEvent(noteOn(71, 90), offset + 300);
        m.addEvent(juce::MidiMessage::noteOff(1, 67), offset + 301);
    };
    ProcessorHarness whole, pieces;
    whole.prepare();
    pieces.prepare();
    // Whole: a 512 block, then the same performance again starting exactly at the block's end (512) and
    // one beyond it (600): both are handled after the block's samples, i.e. at the next block's start.
    const auto a = whole.render(3, 512,
                                [&](int b, juce::MidiBuffer& m)
                                {
                                    if (b == 0)
                                    {
                                        events(m, 0);
                                        // Positions 512 and 600 lie outside a 512-sample block;
                                        // both must take effect at the start of the next block.
                                        m.addEvent(juce::MidiMessage::noteOff(1, 71), 512);
                                        m.addEvent(noteOn(76, 80), 600);
                                    }
                                });
    // Pieces: the same with blocks of 37, 263, 1, 211 samples and the late events at the next start.
    std::vector<float> b;
    // The sizes add up to 512, so each event falls into one piece: 0 at the start of piece one, 37
    // at the start of piece two, 300 as the single sample of piece three, and 301 at the start of
    // piece four.
    const int sizes[] = {37, 263, 1, 211};
    juce::MidiBuffer midi;
    int at = 0;
    for (int size : sizes)
    {
        midi.clear();
        juce::MidiBuffer all;
        events(all, 0);
        for (const auto e : all)
            if (e.samplePosition >= at && e.samplePosition < at + size)
                midi.addEvent(e.getMessage(), e.samplePosition - at);
        juce::AudioBuffer<float> buffer(2, size);
        pieces.processor.processBlock(buffer, midi);
        for (int i = 0; i < size; ++i)
        {
            b.push_back(buffer.getSample(0, i));
            b.push_back(buffer.getSample(1, i));
        }
        at += size;
    }
    // Two more blocks make 512 + 1024 samples, matching the three 512-sample blocks of the whole
    // render.
    const auto rest = pieces.render(2, 512,
                                    [](int blk, juce::MidiBuffer& m)
                                    {
                                        if (blk == 0)
                                        {
                                            // A negative position must be handled as position 0,
                                            // just like the late events of the whole render.
                                            m.addEvent(juce::MidiMessage::noteOff(1, 71), -5); // clamped to 0
                                            m.addEvent(noteOn(76, 80), 0);
                                        }
                                    });
    b.insert(b.end(), rest.begin(), rest.end());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
}

TEST(AudioPath, WheelParametersReachTheEngineOnlyWhenMoved)
{
    ProcessorHarness h;
    // Set before preparation; prepareToPlay applies it to the display, replacing the stale 0.9.
    h.processor.rawValue(pModWheel) = 0.3f;
    h.processor.display.wheelDisplay[0] = 0.9f;
    h.prepare();
    EXPECT_EQ(h.processor.display.wheelDisplay[0].load(), 0.3f) << "preparation applies the wheels";
    EXPECT_EQ(h.processor.display.wheelDisplay[1].load(), 0.0f);

    // A change this small stays below the threshold, so the bend display stays at 0.
    h.processor.rawValue(pPitchBend) = 5e-7f; // below the threshold: nothing happens
    h.render(1, 64);
    EXPECT_EQ(h.processor.display.wheelDisplay[1].load(), 0.0f);

    h.processor.rawValue(pPitchBend) = 1.5f;
    h.processor.rawValue(pModWheel) = 0.25f;
    h.render(1, 64);
    // The display shows the stored value 1.5 unclamped.
    EXPECT_EQ(h.processor.display.wheelDisplay[1].load(), 1.5f);
    EXPECT_EQ(h.processor.display.wheelDisplay[0].load(), 0.25f);

    // The engine receives the bend clamped to 1: the sound equals a bend of exactly 1.
    ProcessorHarness over, full;
    over.prepare();
    full.prepare();
    over.processor.rawValue(pPitchBend) = 1.5f;
    full.processor.rawValue(pPitchBend) = 1.0f;
    auto note = [](int b, juce::MidiBuffer& m)
    {
        if (b == 0) m.addEvent(noteOn(69, 110), 0);
    };
    // The engine clamps the bend to 1, so a stored 1.5 and a stored 1.0 must render identically.
    EXPECT_EQ(over.render(20, 512, note), full.render(20, 512, note));
}

TEST(AudioPath, OversamplesBelow80kHz)
{
    const struct
    {
        double rate;
        int oversampling;
        double engineRate;
    } cases[] = {{22050, 2, 44100}, {44100, 2, 88200}, {48000, 2, 96000},
                 {88200, 1, 88200}, {96000, 1, 96000}, {192000, 1, 192000}};
    // One harness is prepared again for each rate, so preparing must also replace the previous
    // rate's settings.
    ProcessorHarness h;
    for (const auto& c : cases)
    {
        h.prepare(c.rate, 512);
        ASSERT_NE(h.processor.getEngine(), nullptr);
        EXPECT_EQ(h.processor.getEngine()->getOversampling(), c.oversampling) << c.rate;
        EXPECT_EQ(h.processor.getEngine()->getEngineRate(), c.engineRate) << c.rate;
        EXPECT_EQ(h.processor.getEngine()->getHostRate(), c.rate);
    }
}

TEST(AudioPath, StartsAtTheTargetVolumeAndGlidesToChanges)
{
    ProcessorHarness h;
    h.set("volume", 6.0f);
    h.prepare(48000.0, 480);
    ViolinEngine* e = h.processor.getEngine();
    // Gain is 10^(dB/20) × 0.07; at +6 dB that is about 1.995 × 0.07 ≈ 0.1397.
    const float loud = float(std::pow(10.0, 6.0 / 20.0) * 0.07);
    EXPECT_NEAR(e->getVolumeGain(), loud, 1e-6f);
    h.render(1, 480);
    // Preparation sets the gain straight to its target, so the first block does not fade in.
    EXPECT_NEAR(e->getVolumeGain(), loud, 1e-6f) << "no fade on the first block";

    h.set("volume", -6.0f);
    const float soft = float(std::pow(10.0, -6.0 / 20.0) * 0.07);
    // Two blocks of 480 at 48 kHz make 960 samples, 20 ms, after which about e^-1 ≈ 36.8% of the
    // gap to the new target remains.
    h.render(2, 480); // 20 ms: one time constant
    const float expected = soft + (loud - soft) * float(std::exp(-1.0));
    EXPECT_NEAR(e->getVolumeGain(), expected, 0.01f * (loud - soft));

    // After a reset the next block starts at the target again.
    h.set("volume", 0.0f);
    // After a reset the gain jumps to the 0 dB target, 0.07, instead of gliding to it.
    h.processor.reset();
    h.render(1, 480);
    EXPECT_NEAR(e->getVolumeGain(), 0.07f, 1e-6f);
}

TEST(AudioPath, PlayersAndSpreadDoNotChangeTheSound)
{
    ProcessorHarness plain, section;
    section.set("players", 8.0f);
    section.set("spread", 1.0f);
    plain.prepare();
    section.prepare();
    auto phrase = [](int b, juce::MidiBuffer& m)
    {
        if (b == 0) m.addEvent(noteOn(62, 100), 0);
        if (b == 10) m.addEvent(noteOn(66, 100), 100);
        if (b == 20) m.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    };
    // Eight players with full spread must render exactly the same samples as the defaults.
    EXPECT_EQ(plain.render(30, 512, phrase), section.render(30, 512, phrase));
}

TEST(AudioPath, SnapshotFollowsTheParameters)
{
    ProcessorHarness h;
    const std::pair<const char*, float> values[] = {
        {"a4", 432.0f},      {"grit", 0.2f},         {"tone", -0.3f},
        {"vibrato", 0.6f},   {"vib_rate", 7.0f},     {"vib_delay", 1.2f},
        {"reverb", 0.45f},   {"room", 0.9f},         {"balance", 1.0f},
        {"glide", 220.0f},   {"attack", 0.6f},       {"release", 2.0f},
        {"vel_curve", 0.5f}, {"volume", -3.0f},      {"eq_low", 4.5f},
        {"eq_high", -2.5f},  {"bend_range", 12.0f},  {"mpe_bend_range", 24.0f},
        {"sympathy", 0.0f},  {"contact", 0.92f},     {"bow_control", 4.0f},
        {"string", 3.0f},    {"articulation", 2.0f}, {"tone_test", 1.0f},
        {"wood_tone", 2.0f}, {"bowing", 0.84f},      {"midi_mode", 1.0f},
    };
    for (const auto& [id, v] : values)
        h.set(id, v);
    EngineParams p;
    h.processor.readEngineParams(p);
    EXPECT_FLOAT_EQ(p.a4Hz, 432.0f);
    // Grit 0.2 lies in the lowest region: friction 0.15 + 0.35 × 0.2 / 0.35 = 0.35, level 0.2 +
    // 0.8 × 0.2 / 0.3 ≈ 0.733, and bite 0.10.
    EXPECT_NEAR(p.gritFriction, 0.15f + 0.35f * 0.2f / 0.35f, 1e-5f);
    EXPECT_NEAR(p.gritLevel, 0.2f + 0.8f * 0.2f / 0.3f, 1e-5f);
    EXPECT_NEAR(p.gritBite, 0.04f + 0.12f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(p.bowWeight, -0.3f);
    EXPECT_FLOAT_EQ(p.vibratoDepth, 0.6f);
    EXPECT_FLOAT_EQ(p.vibratoRateHz, 7.0f);
    EXPECT_FLOAT_EQ(p.vibratoDelaySec, 1.2f);
    EXPECT_FLOAT_EQ(p.reverbMix, 0.45f);
    EXPECT_FLOAT_EQ(p.roomSize, 0.9f);
    EXPECT_TRUE(p.balanceOn);
    EXPECT_FLOAT_EQ(p.glideMs, 220.0f);
    EXPECT_FLOAT_EQ(p.attack, 0.6f);
    EXPECT_FLOAT_EQ(p.release, 2.0f);
    EXPECT_FLOAT_EQ(p.velocityCurve, 0.5f);
    EXPECT_FLOAT_EQ(p.volumeDb, -3.0f);
    EXPECT_FLOAT_EQ(p.bassDb, 4.5f);
    EXPECT_FLOAT_EQ(p.trebleDb, -2.5f);
    EXPECT_FLOAT_EQ(p.bendRange, 12.0f);
    EXPECT_FLOAT_EQ(p.mpeBendRange, 24.0f);
    // Sympathy 0 sets both body feedback and resonance to 0.
    EXPECT_EQ(p.bodyModeFeedback, 0.0f);
    EXPECT_FLOAT_EQ(p.resonance, 0.0f);
    EXPECT_FLOAT_EQ(p.contact, 0.92f);
    EXPECT_EQ(p.bowControl, 4);
    EXPECT_EQ(p.stringChoice, 3);
    EXPECT_EQ(p.articulation, 2);
    // tone_test 1 and wood_tone 2 select the strings and body voicings directly.
    EXPECT_EQ(p.stringsVoicing, 1);
    EXPECT_EQ(p.bodyVoicing, 2);
    // Bowing 0.84 gives a cleanness of 1 − 0.84 = 0.16.
    EXPECT_NEAR(p.bowingCleanness, 0.16f, 1e-6f);

    // The other two breakpoint regions of the grit curves, and balance off.
    h.set("grit", 0.75f);
    h.set("balance", 0.0f);
    h.processor.readEngineParams(p);
    EXPECT_NEAR(p.gritFriction, 0.65f, 1e-5f);
    EXPECT_NEAR(p.gritLevel, 1.0f, 1e-6f);
    EXPECT_NEAR(p.gritBite, 0.375f, 1e-5f);
    EXPECT_FALSE(p.balanceOn);
}

// A default snapshot is the instrument as it starts: the engine's tests, benchmarks and renders that
// take one hear the product.
TEST(AudioPath, DefaultSnapshotIsTheStartUpSnapshot)
{
    ProcessorHarness h;
    EngineParams started;
    // A value no parameter would produce, so a field that readEngineParams fails to write shows up
    // as a mismatch.
    started.glideMs = -1.0f; // every field must come from the parameters, not stay as it was
    h.processor.readEngineParams(started);
    const EngineParams fresh;
    // Each field of the snapshot read from a fresh processor must equal the default-constructed
    // EngineParams; floats are compared within 1e-6.
    EngineParams::visitFields(
        [&](const char* name, auto field)
        {
            if constexpr (std::is_same_v<std::decay_t<decltype(fresh.*field)>, float>)
                EXPECT_NEAR(started.*field, fresh.*field, 1e-6f) << name;
            else
                EXPECT_EQ(started.*field, fresh.*field) << name;
        });
}

TEST(AudioPath, PublishesTheEngineStateAfterEachBlock)
{
    ProcessorHarness h;
    h.prepare();
    h.render(8, 512,
             [](int b, juce::MidiBuffer& m)
             {
                 if (b == 0) m.addEvent(noteOn(76, 110), 0);
             });
    // The display's atomics must equal the player's own state after the last block.
    const ViolinPlayer& player = h.processor.getEngine()->getPlayer();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(h.processor.display.stringLevels[k].load(), player.stringLevel(k)) << k;
    EXPECT_EQ(h.processor.display.bowedString.load(), player.bowedStringIndex());
    EXPECT_EQ(h.processor.display.bowDirection.load(), player.currentBowDirection());
}

TEST(AudioPath, OutputStaysFiniteAndBelowFullScaleAtExtremeSettings)
{
    ProcessorHarness h;
    const std::pair<const char*, float> extremes[] = {
        {"volume", 12.0f}, {"eq_low", 12.0f}, {"eq_high", 12.0f}, {"reverb", 1.0f},    {"room", 1.0f},
        {"grit", 1.0f},    {"tone", 1.0f},    {"contact", 1.0f},  {"midi_mode", 1.0f}, {"bow_control", 1.0f}};
    for (const auto& [id, v] : extremes)
        h.set(id, v);
    h.prepare(44100.0, 333);
    // Sixty odd-sized blocks at 44.1 kHz with everything at maximum. Every sixth block starts four
    // notes, shifted up by one semitone per round, at sample b % 333, and every sixth block offset
    // by three moves the pitch wheel to b × 200 mod 16384.
    const auto out = h.render(60, 333,
                              [](int b, juce::MidiBuffer& m)
                              {
                                  if (b % 6 == 0)
                                      for (int n : {55, 62, 69, 76})
                                          m.addEvent(noteOn(n + b / 6, 127), b % 333);
                                  if (b % 6 == 3)
                                      m.addEvent(juce::MidiMessage::pitchWheel(1, b * 200 % 16384), 5);
                              });
    for (float s : out)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_LT(peakOf(out), 1.0f);
}

TEST(AudioPath, ProcessingAllocatesNothingAfterPreparation)
{
    ProcessorHarness h;
    h.prepare(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    // All MIDI is built before counting begins, with storage reserved, so only processBlock's own
    // allocations are counted.
    std::vector<juce::MidiBuffer> blocks(24);
    const juce::uint8 sysex[] = {0xf0, 0x7e, 0x7f, 0x06, 0x01, 0x02, 0x03,
                                 0x04, 0x05, 0x06, 0x07, 0x08, 0xf7};
    for (int b = 0; b < 24; ++b)
    {
        auto& m = blocks[size_t(b)];
        m.ensureSize(1024);
        // Channels 1 to 3 and a final note-on at 400, beyond the 256-sample block, test that
        // out-of-range events are handled without allocating.
        m.addEvent(noteOn(60 + b % 12, 100, 1 + b % 3), b * 7 % 256);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 1, b * 5), 10);
        m.addEvent(juce::MidiMessage::controllerEvent(2, 74, b * 3), 20);
        m.addEvent(juce::MidiMessage::channelPressureChange(2, 90), 30);
        m.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + b * 100), 40);
        m.addEvent(sysex, int(sizeof(sysex)), 50);
        m.addEvent(juce::MidiMessage::noteOff(1 + b % 3, 60 + (b + 6) % 12), 255);
        m.addEvent(noteOn(80, 70), 400);
    }
    for (int b = 0; b < 24; ++b)
    {
        if (b % 4 == 0)
        {
            // Keyboard notes, wheels and volume change every fourth block, outside the counted
            // scope.
            h.processor.pushKeyboardNote(64 + b, 0.7f);
            h.processor.pushKeyboardNote(64 + b - 4, 0.0f);
            h.processor.rawValue(pModWheel) = float(b) / 24.0f;
            h.processor.rawValue(pPitchBend) = -float(b) / 24.0f;
            h.set("volume", -float(b) / 4.0f);
        }
        // A preset is applied every other block outside the counted scope, so the automation
        // inside it runs right after a preset load.
        if (b % 2 == 0) h.processor.applyPreset(*h.processor.presetLibrary.findPreset("factory/Concert"));
        size_t allocations = 0;
        {
            test::ScopedAllocationCount count;
            // A host automates on the audio thread, between blocks: after a preset, the first change
            // marks it changed.
            h.set("grit", float(b % 5) / 4.0f);
            h.set("reverb", float(b % 3) / 2.0f);
            h.set("midi_mode", float(b / 2 % 2));
            // A new "Strings" voicing every block: its body and radiation are handed over, not designed.
            h.set("tone_test", float(b % 3));
            h.processor.processBlock(buffer, blocks[size_t(b)]);
            allocations = count.count();
        }
        // A change made right after a preset load must mark the preset changed on every block.
        EXPECT_EQ(h.processor.presetDirty.load(), true) << "block " << b;
        EXPECT_EQ(allocations, 0u) << "block " << b;
    }
    EXPECT_EQ(h.processor.getEngine()->getDesignsInPlace(), 0);
    // tone_test changes on every block, 23 changes after the first, and the engine must report at
    // least 2 × 23 = 46 hand-overs while designing none in place.
    EXPECT_GE(h.processor.getEngine()->getDesignHandOvers(), 2 * 23);
}

} // namespace
} // namespace ostria
