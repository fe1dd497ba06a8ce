// MIDI to strings, bow and pitch: notes, strokes, legato, chords, plucks and controllers.
#include "EngineDisplay.h"
#include "EngineParams.h"
#include "Tuning.h"
#include "ViolinFacts.h"
#include "ViolinPlayer.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
using violin::kKeySwitchArco;
using violin::kKeySwitchHarmonics;

bool isKeySwitch(int note)
{
    return note >= kKeySwitchArco && note <= kKeySwitchHarmonics;
}
} // namespace

void ViolinPlayer::handleMidi(uint8_t status, uint8_t data1, uint8_t data2, bool standardMode,
                              EngineDisplay* display) noexcept
{
    if (status < 0x80 || status >= 0xF0) return; // data bytes without a status, and system messages
    bow.markTargetDirty();
    // Data bytes carry 7 bits; a malformed stream must not reach note-indexed state.
    const int d1 = data1 & 0x7F;
    const int d2 = data2 & 0x7F;
    const int channel = standardMode ? 1 : (status & 0x0F) + 1;
    const bool member = channel >= 2;

    switch (status & 0xF0)
    {
    case 0x90:
    case 0x80:
    {
        const bool on = (status & 0xF0) == 0x90 && d2 > 0;
        if (on)
            noteOn(d1, d2, channel);
        else
            noteOff(d1, (status & 0xF0) == 0x80 ? d2 : 0, channel);
        if (display != nullptr)
        {
            if (on && d1 > 54) display->lastNote.store(d1, std::memory_order_relaxed);
            if (on)
                display->setHeld(d1);
            else
                display->clearHeld(d1);
        }
        break;
    }
    case 0xB0:
        controlChange(d1, float(d2) / 127.0f, channel, member, display);
        break;
    case 0xD0:
    {
        const float v = std::min(float(d1) / 127.0f, 1.0f);
        if (!member)
            cc.aftertouch = v;
        else
            notes.setPressure(channel, v);
        refreshBowTarget();
        break;
    }
    case 0xE0:
    {
        const float b = float(((d2 << 7) | d1) - 8192) / 8192.0f;
        if (!member)
        {
            cc.pitchBend = std::clamp(b, -1.0f, 1.0f);
            if (display != nullptr) display->wheelDisplay[1].store(b, std::memory_order_relaxed);
        }
        else
            notes.setBend(channel, b);
        break;
    }
    default:
        break; // polyphonic pressure, program change
    }
}

void ViolinPlayer::controlChange(int number, float v, int channel, bool member,
                                 EngineDisplay* display) noexcept
{
    switch (number)
    {
    case 1:
        cc.modWheel = std::min(v, 1.0f);
        if (display != nullptr) display->wheelDisplay[0].store(v, std::memory_order_relaxed);
        refreshBowTarget();
        break;
    case 2:
        cc.breath = std::min(v, 1.0f);
        refreshBowTarget();
        break;
    case 11:
        cc.expression = std::min(v, 1.0f);
        refreshBowTarget();
        break;
    case 64:
        cc.sustainPedal = v >= 0.5f;
        // Lifting the pedal with no key held lets the bow stop.
        refreshBowTarget();
        break;
    case 74:
        if (member) notes.setTimbre(channel, v);
        break;
    case 120:
    case 123:
        allNotesOff(display);
        break;
    default:
        break;
    }
}

void ViolinPlayer::refreshBowTarget() noexcept
{
    bow.refreshTarget(notes, cc, time, params->bowMode());
}

void ViolinPlayer::allNotesOff(EngineDisplay* display) noexcept
{
    notes.clear();
    leftHand.stopVibrato();
    bow.stopTarget();
    if (display != nullptr) display->clearAllHeld();
}

void ViolinPlayer::noteOn(int n, int velocity, int channel) noexcept
{
    if (!tuned) tune();
    if (isKeySwitch(n))
        notes.setArticulationOverride(n - kKeySwitchArco);
    else
        playNote(n, velocity, channel);
}

void ViolinPlayer::playNote(int n, int velocity, int channel) noexcept
{
    const EngineParams& p = *params;
    // Under a tuning the note's pitch, not its key, decides its string and harmonic.
    int place = n;
    double pitch = n, tunedHz = 0.0;
    if (tuning != nullptr)
    {
        if (!tuning->mapped[n]) return; // a key the mapping leaves out plays nothing
        tunedHz = tuning->hz(n, p.a4Hz);
        place = tunedPlacementNote(tunedHz, p.a4Hz);
        pitch = tunedNoteNumber(tunedHz, p.a4Hz);
    }
    const Articulation a = Articulation(notes.articulation(p.articulation));
    const int existing = notes.find(n, channel);
    if (existing >= 0) notes.remove(existing);
    if (notes.count() >= NoteTracker::kMaxNotes) notes.remove(0);

    const float v = std::min(float(velocity) / 127.0f, 1.0f);
    const float level = std::pow(v, std::exp2(-p.velocityCurve));
    const float u1 = noise.rng.uniform();
    const float u2 = noise.rng.uniform();

    const bool chord = notes.joinsChord(time);
    const int k = notes.soundingCount();
    const bool inChord = chord && k > 0;
    const bool legatoCandidate = !chord && k > 0 && bow.targetLevel() > 0.0f && a == Articulation::arco;

    int string = -1, harmonic = 0;
    if (a == Articulation::harmonics) NoteTracker::findHarmonic(pitch, string, harmonic);
    if (harmonic == 0)
    {
        StringRequest r;
        r.note = place;
        r.channel = channel;
        r.arco = a == Articulation::arco;
        r.fixedString = p.stringMode();
        r.vibratoWanted = p.vibratoDepth >= 0.15f;
        r.inChord = inChord;
        r.glideWanted = legatoCandidate && p.glideMs > 0.0f;
        r.bowedString = bow.string();
        string = notes.chooseString(r, time);
    }
    if (string < 0) return; // the note is shown but not played

    HeldNote slot;
    slot.note = n;
    slot.pitchNote = place;
    slot.tunedHz = tunedHz;
    slot.channel = channel;
    slot.string = string;
    slot.harmonic = harmonic;
    slot.level = level;
    slot.startTime = time;
    slot.isMpe = channel >= 2;
    slot.levelJitter = slot.isMpe ? 0.0f : 2.0f * u1 - 1.0f;
    slot.contactJitter = slot.isMpe ? 0.0f : 2.0f * u2 - 1.0f;
    const int idx = notes.add(slot);

    if (a == Articulation::pizzicato)
    {
        pluck(idx, level);
        return;
    }
    if (!inChord)
    {
        notes.silenceAll();
        notes.setSounding(idx, true);
        liftOtherFingers(string);
        assignPitch(idx, legatoCandidate);
        if (!legatoCandidate)
            startStroke(idx);
        else
        {
            slurOnto(string);
            bow.continueLegato(level);
        }
        leftHand.startVibrato(legatoCandidate, time, p);
    }
    else
    {
        if (k > 1) notes.scheduleChordResolution(time);
        notes.setSounding(idx, k <= 1);
        reassignChord();
    }
    bow.setBowedString(notes[idx].string);
    notes.setLastPlayed(place);
    notes.noteStarted(time);
    refreshBowTarget();
}

void ViolinPlayer::pluck(int index, float level) noexcept
{
    // Pizzicato: no bow, a push on the string that ends once `pluckTime` reaches 2 ms. A push as long
    // as the period cancels the note's own fundamental (a 2 ms push has nothing at 500, 1000, 1500 Hz),
    // so a note above 125 Hz gets a push of a quarter of its period, starting that much before the end,
    // with the same impulse: the low partials keep their level, and the first to fall silent is the
    // fourth.
    assignPitch(index, false);
    const int string = notes[index].string;
    StringControl& c = control[string];
    constexpr float kPush = 0.002f;
    const float hz = float(std::exp(leftHand.finger(string).logFreqTarget));
    const float push = std::min(kPush, 0.25f / hz);
    // The push's smoothing (the finger's softness) at 1.8 kHz, but never below twice the note: above
    // that it would take the note's own fundamental down against the push's low frequencies, which ring
    // the body rather than the string.
    c.pluckPole = poleFor(std::max(1800.0, 2.0 * double(hz)), rate);
    c.pluckAmp = (0.15f + 0.85f * level) * 4.0f * (kPush / push);
    c.pluckTime = kPush - push;
    notes.noteStarted(time);
}

void ViolinPlayer::startStroke(int index) noexcept
{
    const HeldNote& slot = notes[index];
    StrokeStart s;
    s.level = slot.level;
    s.ringing = std::clamp(strings.level(slot.string) / ((slot.level + 0.2f) * 0.5f), 0.0f, 1.0f);
    s.now = time;
    s.lastNoteOn = notes.lastNoteOn();
    s.lastNoteDuration = notes.lastDuration();
    bridgeMix.startAttack(bow.startStroke(s, *params));
    newStroke = true;
    control[slot.string].guide.restartStroke();
}

void ViolinPlayer::assignPitch(int index, bool legato) noexcept
{
    const HeldNote& slot = notes[index];
    leftHand.assignPitch(slot, legato, strings.level(slot.string), *params);
    if (!legato) control[slot.string].guide.newNote();
}

void ViolinPlayer::slurOnto(int string) noexcept
{
    // A slur to another string keeps the stroke, but the new string's motion must establish itself as
    // a new stroke's would. A quiet string restarts its guide by itself; one that rings in sympathy
    // would otherwise start from the friction law alone and break into period doubling.
    if (string != bow.string()) control[string].guide.restart();
}

void ViolinPlayer::liftOtherFingers(int string) noexcept
{
    for (int k = 0; k < strings::kCount; ++k)
        if (k != string) leftHand.liftFinger(k);
}

void ViolinPlayer::reassignChord() noexcept
{
    int moved[NoteTracker::kMaxNotes];
    const int count = notes.reassignChord(time, moved);
    for (int j = 0; j < count; ++j)
        assignPitch(moved[j], false);
}

void ViolinPlayer::noteOff(int n, int velocity, int channel) noexcept
{
    if (isKeySwitch(n)) return;
    const int idx = notes.find(n, channel);
    if (idx < 0) return;
    const HeldNote slot = notes[idx];
    notes.noteEnded(time - slot.startTime);
    notes.remove(idx);
    if (!slot.sounding) return;
    if (notes.count() == 0)
    {
        leftHand.endNote(slot.string, time);
        // A fast release leaves the bow resting on the string, which damps it.
        bow.release(float(velocity) / 127.0f);
    }
    else if (notes.soundingCount() == 0)
    {
        const int newest = notes.count() - 1;
        notes.setSounding(newest, true);
        liftOtherFingers(notes[newest].string);
        assignPitch(newest, true);
        slurOnto(notes[newest].string);
        bow.setBowedString(notes[newest].string);
        notes.setLastPlayed(notes[newest].pitchNote);
        leftHand.startVibrato(true, time, *params);
    }
    refreshBowTarget();
}

} // namespace ostria
