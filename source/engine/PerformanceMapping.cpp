// MIDI to strings, bow and pitch: held notes, string choice, strokes, legato, chords, plucks and
// controllers.
#include "EngineDisplay.h"
#include "EngineParams.h"
#include "ViolinPlayer.h"

#include <algorithm>
#include <cmath>

namespace ostria
{
namespace
{
// Natural harmonics 2..6: interval above the open string in cents.
constexpr float kHarmonicCents[5] = {1200.0f, 1901.955f, 2400.0f, 2786.3137f, 3101.955f};
// Pure-fifth open strings against equal temperament, cents (G, D, A, E).
constexpr float kOpenOffset[strings::kCount] = {-3.9f, -2.0f, 0.0f, 2.0f};
// Keys 24 to 26 are key switches rather than notes. noteOn maps them to articulation override 0, 1
// or 2, where 1 takes the pizzicato branch and 2 the harmonic search. noteOff ignores them apart
// from the display.
constexpr int kKeySwitchArco = 24;
constexpr int kKeySwitchHarmonics = 26;
} // namespace

// In standard mode every message counts as channel 1, so no channel is a member channel. Otherwise
// channels 2 to 16 are member channels: their pressure, bend and CC 74 go to the notes held on
// that channel, while channel 1 drives the shared controllers.
void ViolinPlayer::handleMidi(uint8_t status, uint8_t data1, uint8_t data2, bool standardMode,
                              EngineDisplay* display)
{
    if (status < 0x80 || status >= 0xF0) return; // data bytes without a status, and system messages
    // Set for every channel message that passes the status check, including those the switch below
    // ignores.
    bowTargetDirty = true;
    // Data bytes carry 7 bits; a malformed stream must not reach note-indexed state.
    const int d1 = data1 & 0x7F;
    const int d2 = data2 & 0x7F;
    const int channel = standardMode ? 1 : (status & 0x0F) + 1;
    const bool member = channel >= 2;

    switch (status & 0xF0)
    {
    case 0x90:
        // A note-on with velocity 0 becomes a note-off with release velocity 0, so it can never
        // leave the bow resting.
        if (d2 > 0)
            noteOn(d1, d2, channel, display);
        else
            noteOff(d1, 0, channel, display);
        break;
    case 0x80:
        noteOff(d1, d2, channel, display);
        break;
    case 0xB0:
    {
        const float v = float(d2) / 127.0f;
        switch (d1)
        {
        case 1:
            modWheel = std::min(v, 1.0f);
            if (display != nullptr) display->wheelDisplay[0].store(v, std::memory_order_relaxed);
            refreshBowTarget();
            break;
        case 2:
            breath = std::min(v, 1.0f);
            refreshBowTarget();
            break;
        case 11:
            expression = std::min(v, 1.0f);
            refreshBowTarget();
            break;
        case 64:
            // The pedal counts as down from data value 64 upward, since 64/127 is about 0.504.
            sustainPedal = v >= 0.5f;
            // Lifting the pedal with no key held lets the bow stop.
            refreshBowTarget();
            break;
        case 74:
            // On channel 1 this controller is ignored. On a member channel it sets the timbre of
            // every note currently held on that channel.
            if (member)
                for (int i = 0; i < noteCount; ++i)
                    if (notes[i].channel == channel)
                    {
                        notes[i].timbre = std::clamp(v, 0.0f, 1.0f);
                        notes[i].hasTimbre = true;
                    }
            break;
        // Both "all sound off" and "all notes off" only forget the held notes and stop the bow
        // target.
        case 120:
        case 123:
            allNotesOff(display);
            break;
        default:
            break;
        }
        break;
    }
    case 0xD0:
    {
        // Channel pressure carries its value in the first data byte, not the second.
        const float v = std::min(float(d1) / 127.0f, 1.0f);
        if (!member)
            aftertouch = v;
        else
            for (int i = 0; i < noteCount; ++i)
                if (notes[i].channel == channel)
                {
                    notes[i].pressure = v;
                    notes[i].hasPressure = true;
                }
        refreshBowTarget();
        break;
    }
    case 0xE0:
    {
        // This builds the 14-bit bend from the second byte as high 7 bits and the first as low 7
        // bits, centred at 8192. For example, 0 gives -1.0, 8192 gives 0 and 16383 gives
        // 8191/8192, which is just under 1.
        const float b = float(((d2 << 7) | d1) - 8192) / 8192.0f;
        if (!member)
        {
            pitchBend = std::clamp(b, -1.0f, 1.0f);
            if (display != nullptr) display->wheelDisplay[1].store(b, std::memory_order_relaxed);
        }
        else
            for (int i = 0; i < noteCount; ++i)
                if (notes[i].channel == channel)
                {
                    // Once a member note's bend moves by more than 1e-4, ownPitch is set and
                    // nothing here clears it again.
                    if (std::fabs(b - notes[i].bend) > 1e-4f) notes[i].ownPitch = true; // its vibrato stops
                    notes[i].bend = std::clamp(b, -1.0f, 1.0f);
                }
        break;
    }
    default:
        break; // polyphonic pressure, program change
    }
}

// Returns the first held entry with this note number. A channel-1 query matches any channel, and a
// stored channel-1 note matches any query. The result is -1 when no entry matches.
int ViolinPlayer::findNote(int note, int channel) const
{
    for (int i = 0; i < noteCount; ++i)
    {
        if (notes[i].note != note) continue;
        if (channel < 2 || notes[i].channel == channel || notes[i].channel < 2) return i;
    }
    return -1;
}

void ViolinPlayer::removeNote(int index)
{
    // Shifting later entries down keeps the array in arrival order, which noteOff relies on when
    // it treats index noteCount-1 as the newest note.
    for (int i = index; i + 1 < noteCount; ++i)
        notes[i] = notes[i + 1];
    --noteCount;
}

int ViolinPlayer::soundingCount() const
{
    int k = 0;
    for (int i = 0; i < noteCount; ++i)
        k += notes[i].sounding ? 1 : 0;
    return k;
}

void ViolinPlayer::allNotesOff(EngineDisplay* display)
{
    // Only the held-note list, vibrato arming, bow target and chord resort are reset; per-string
    // control is left as it is.
    noteCount = 0;
    vibratoArmed = false;
    bowTarget = 0.0f;
    resortPending = false;
    if (display != nullptr) display->clearAllHeld();
}

// Tries, in order: the fixed string parameter (1 to 4 selects index 0 to 3), the current string
// for a glide, the current string for a small step, the first free fitting string among 3, 2, 1,
// then 0. A chord note that finds no free string falls back by register. Returns -1 if no string
// is found.
int ViolinPlayer::chooseString(int n, int articulation, int channel, bool inChord, bool glideWanted,
                               double now)
{
    bool busy[strings::kCount] = {false, false, false, false};
    // Strings count as busy only inside a chord, and only for notes started within the chord
    // window.
    if (inChord)
        for (int i = 0; i < noteCount; ++i)
            if (now - notes[i].startTime < kChordWindow) busy[notes[i].string] = true;
    // A chord note never claims the current string merely because the bow is on it.
    const int current = inChord ? -1 : bowedString;
    const bool currentUsable = current >= 0 && !busy[current] && strings::fits(current, n);

    int s = -1;
    const int fixed = params->stringChoice;
    if (fixed >= 1 && fixed <= 4 && strings::fits(fixed - 1, n) && !busy[fixed - 1]) s = fixed - 1;
    bool glideSame = false;
    if (s < 0 && glideWanted && currentUsable)
    {
        s = current;
        glideSame = true;
    }
    // This stays on the current string for a step of at most 4 semitones that lands no more than 9
    // semitones above that string's open note. For example, 3 semitones up and 7 above open stays,
    // while 10 above open moves on.
    if (s < 0 && currentUsable && std::abs(n - lastNote) <= 4 && n - strings::openNote[current] <= 9)
        s = current;
    if (s < 0)
        for (int k : {3, 2, 1})
            if (!busy[k] && strings::fits(k, n))
            {
                s = k;
                break;
            }
    if (s < 0 && !busy[0] && strings::fits(0, n)) s = 0;
    // This fallback ignores busy, so a chord note can share a string with another chord note.
    if (s < 0 && inChord)
    {
        if (n < 69 || n > 104)
            s = strings::fits(1, n) ? 1 : strings::fits(0, n) ? 0 : -1;
        else
            s = strings::fits(3, n) ? 3 : 2;
    }
    if (s < 0) return -1;

    // Open-string avoidance: a stopped unison on the next lower string allows vibrato.
    if (articulation == 0 && s != 0 && !inChord && !glideSame && fixed == 0 && n == strings::openNote[s] &&
        (channel >= 2 || params->vibratoDepth >= 0.15f) && strings::fits(s - 1, n))
        s = s - 1;
    return s;
}

void ViolinPlayer::noteOn(int n, int velocity, int channel, EngineDisplay* display)
{
    const EngineParams& p = *params;
    // Tuning happens lazily on the first note-on.
    if (!tuned) tune();

    if (n >= kKeySwitchArco && n <= kKeySwitchHarmonics)
        articulationOverride = n - kKeySwitchArco;
    else
    {
        const int a = articulationOverride >= 0 ? articulationOverride : p.articulation;
        // A retriggered note replaces its earlier entry. When the list is full, the oldest entry
        // (index 0) is dropped.
        const int existing = findNote(n, channel);
        if (existing >= 0) removeNote(existing);
        if (noteCount >= kMaxNotes) removeNote(0);

        const float v = std::min(float(velocity) / 127.0f, 1.0f);
        // The velocity curve raises v to 2^-curve. For example, curve 1 and velocity v 0.25 give
        // 0.25^0.5 = 0.5, while curve 0 keeps the level linear.
        const float level = std::pow(v, std::exp2(-p.velocityCurve));
        // Both values are drawn on every non-key-switch note-on, even when they go unused, so the
        // generator advances by the same amount per note.
        const float u1 = noiseRng.uniform();
        const float u2 = noiseRng.uniform();

        // The chord window is measured from chordStart, the first note of the group, because
        // chordStart only moves when a note falls outside the window.
        const bool chord = lastNoteOnTime >= 0.0 && time - chordStart < kChordWindow;
        if (!chord) chordStart = time;
        const int k = soundingCount();
        const bool inChord = chord && k > 0;
        // Legato applies only to arco outside a chord, while a note still sounds and the bow
        // target is above zero.
        const bool legatoCandidate = !chord && k > 0 && bowTarget > 0.0f && a == 0;
        const bool glideWanted = legatoCandidate && p.glideMs > 0.0f;

        int string = -1, harmonic = 0;
        // The search runs over harmonics 2 to 6 and strings 3 down to 0, taking the first pair
        // within 20 cents. For example, a note 12 semitones above string s gives -1200 + 1200 +
        // kOpenOffset[s], which passes for every string, so the highest string wins.
        if (a == 2)
        {
            for (int h = 0; h < 5 && string < 0; ++h)
                for (int s = 3; s >= 0; --s)
                    if (std::fabs(float(strings::openNote[s] - n) * 100.0f + kHarmonicCents[h] +
                                  kOpenOffset[s]) < 20.0f)
                    {
                        string = s;
                        harmonic = h + 2;
                        break;
                    }
        }
        // When no harmonic matches, articulation 2 still reaches chooseString, but its open-string
        // rule applies only to articulation 0.
        if (harmonic == 0) string = chooseString(n, a, channel, inChord, glideWanted, time);

        if (string >= 0)
        {
            // New notes are appended, so the newest note is always last.
            const int idx = noteCount++;
            HeldNote& slot = notes[idx];
            slot = HeldNote();
            slot.note = n;
            slot.channel = channel;
            slot.string = string;
            slot.harmonic = harmonic;
            slot.level = level;
            slot.startTime = time;
            slot.isMpe = channel >= 2;
            // Jitter lies in [-1, 1) and is used for non-member notes only.
            slot.levelJitter = slot.isMpe ? 0.0f : 2.0f * u1 - 1.0f;
            slot.contactJitter = slot.isMpe ? 0.0f : 2.0f * u2 - 1.0f;

            // A pluck leaves sounding, bowedString, lastNote and the bow target untouched; the
            // note simply stays in the list.
            if (a == 1)
            {
                // Pizzicato: no bow, a pulse at the string.
                assignPitch(idx, false);
                StringControl& c = control[string];
                // pluckAmp runs from 0.6 at level 0 to 4.0 at level 1.
                c.pluckAmp = (0.15f + 0.85f * level) * 4.0f;
                c.pluckTime = 0.0f;
                lastNoteOnTime = time;
            }
            else
            {
                // For a single note or a legato move, only the new note sounds.
                if (!inChord)
                {
                    for (int i = 0; i < noteCount; ++i)
                        notes[i].sounding = false;
                    slot.sounding = true;
                    assignPitch(idx, legatoCandidate);
                    if (!legatoCandidate)
                        startStroke(slot);
                    else
                    {
                        strokeVelocity += (level - strokeVelocity) * 0.3f;
                        legato = true;
                    }
                    startVibrato(legatoCandidate);
                }
                else
                {
                    // The first note joining a sounding note plays at once. Later chord notes
                    // start silent, and a resort is scheduled kChordDelay later.
                    if (k > 1)
                    {
                        resortPending = true;
                        resortAt = time + kChordDelay;
                    }
                    slot.sounding = k <= 1;
                    reassignChord();
                }
                // This reads notes[idx] again because reassignChord may have moved the note to
                // another string.
                bowedString = notes[idx].string;
                lastNote = n;
                lastNoteOnTime = time;
                refreshBowTarget();
            }
        }
    }

    if (display != nullptr)
    {
        // lastNote is shown only above note 54, while setHeld is called for every key, including
        // key switches and notes that found no string.
        if (n > 54) display->lastNote.store(n, std::memory_order_relaxed);
        display->setHeld(n);
    }
}

void ViolinPlayer::startStroke(HeldNote& slot)
{
    const EngineParams& p = *params;
    // A restroke counts as quick when it comes less than 0.13 s after the previous note-on and
    // that note lasted under 0.11 s.
    quickRestroke = lastNoteOnTime >= 0.0 && time - lastNoteOnTime < 0.13 && lastNoteDuration < 0.11;

    // A bow coming back to the string starts from the middle or beyond in its travel direction.
    if (releaseBlend > 0.5f || bowedString < 0)
        bowPosition = bowDirection > 0.0f ? std::max(bowPosition, 0.5f) : std::min(bowPosition, 0.5f);
    // Reverses the bow unless less than 20% of the travel in the current direction has been used.
    // For example, going up from position 0.7 means 0.7 is used, so the bow reverses, while 0.1
    // used keeps the direction.
    const float used = bowDirection > 0.0f ? bowPosition : 1.0f - bowPosition;
    const float newDirection = used < 0.2f ? bowDirection : -bowDirection;
    // When the bow is nearly silent or the restroke is quick, it flips at once; otherwise the new
    // direction is only stored as pending, with a ramp.
    if (bowLevel <= 0.02f || quickRestroke)
        bowDirection = newDirection;
    else
    {
        nextDirection = newDirection;
        bowChangePending = true;
        bowChangeRamp = 1.0f;
    }

    const float level = slot.level;
    // Measures the string's level against (level + 0.2) * 0.5. For example, at level 0.8 a string
    // level of 0.25 gives a ringing value of 0.5, which scales the bite by 0.55.
    const float ringing = std::clamp(strings[slot.string].level() / ((level + 0.2f) * 0.5f), 0.0f, 1.0f);
    const bool q = quickRestroke;
    strokeVelocity = level;
    legato = false;
    bowResting = false;
    strokeStart = time;
    vibratoTime = 0.0f;
    biteEnv = (q ? 0.3f : 1.0f) * (1.0f - 0.9f * ringing) * p.gritLevel * p.gritBite * (0.4f + 0.6f * level);
    // The boost is capped at 2. A gritBite of 0.16 makes the square-root factor exactly 1.
    biteBoost1 = biteBoost2 = std::min((q ? 0.6f : 1.0f) * (1.0f - 0.1f * ringing) * (0.4f + 0.6f * level) *
                                           p.gritLevel * std::sqrt(std::max(p.gritBite, 0.0f) / 0.16f),
                                       2.0f);
    biteRamp = 0.0f;
    newStroke = true;
    releaseBlend = q ? 0.6f : 0.0f;
    control[slot.string].guideTime = 0.0f;
    control[slot.string].guideAmount = 1.0f;
}

void ViolinPlayer::reassignChord()
{
    // Notes of the chord (started within the window, no harmonics), highest first, take strings from the
    // top down.
    int order[kMaxNotes];
    int count = 0;
    for (int i = 0; i < noteCount; ++i)
        if (time - notes[i].startTime < kChordWindow && notes[i].harmonic == 0) order[count++] = i;
    std::sort(order, order + count, [this](int a, int b) { return notes[a].note > notes[b].note; });

    // The first note tries index kCount-1, and each later note tries the string just below the
    // previous note's string, then lower ones. If nothing fits, the note keeps its string, and
    // later notes continue below that string.
    int previous = strings::kCount; // so that the first note tries E
    for (int j = 0; j < count; ++j)
    {
        HeldNote& slot = notes[order[j]];
        const int attempt = previous - 1;
        int s = -1;
        if (attempt >= 0 && strings::fits(attempt, slot.note))
            s = attempt;
        else
            for (int t = attempt - 1; t >= 0; --t)
                if (strings::fits(t, slot.note))
                {
                    s = t;
                    break;
                }
        if (s >= 0) slot.string = s;
        previous = slot.string;
        assignPitch(order[j], false);
    }
}

void ViolinPlayer::assignPitch(int index, bool legatoMove)
{
    const EngineParams& p = *params;
    HeldNote& slot = notes[index];
    StringControl& c = control[slot.string];
    const int h = slot.harmonic;
    bool open = false;
    double f;
    // A harmonic uses h times the tuned open frequency, and an open note uses that frequency
    // itself, while stopped notes use equal temperament from a4Hz. For example, note 81 at 440 Hz
    // gives 880 Hz.
    if (h >= 1)
        f = h * c.openFreq;
    else if (slot.note == strings::openNote[slot.string])
    {
        f = c.openFreq;
        open = true;
    }
    else
        f = double(p.a4Hz) * std::exp2((slot.note - 69) / 12.0);
    // Coupling: 0 open, a light touch for a harmonic, a firm finger for a stopped note.
    const float target = open ? 0.0f : h >= 1 ? 1.2f : 100.0f;

    // A near-silent string (level at most 0.001) jumps to its pitch even during legato.
    if (!legatoMove || strings[slot.string].level() <= 0.001f)
    {
        c.glideRate = 0.0f;
        c.logFreq = c.logFreqTarget = std::log(f);
        c.coupling = c.couplingTarget = target;
    }
    else
    {
        // The rate is in units per second. It is 1000/6, about 167, when glideMs is 0 or the move
        // starts from an open or harmonic coupling; otherwise, for example, glideMs 50 gives 20.
        c.glideRate = (p.glideMs <= 0.0f || c.coupling <= 0.5f) ? 1000.0f / 6.0f : 1000.0f / p.glideMs;
        c.logFreqTarget = std::log(f);
        c.couplingTarget = target;
    }
    c.harmonicNumber = h;
    c.holdFinger = false;
    if (!legatoMove)
    {
        c.correctionCents = 0.0f;
        c.regularity = 0.0f;
        c.guidePhase = 0.0f;
        c.pressureAdapt = 1.0f;
    }

    // Scoop: now and then a stopped note starts a few cents off and settles within 40 ms.
    const float u1 = vibratoRng.uniform();
    const float u2 = vibratoRng.uniform();
    c.scoopCents = 0.0f;
    // About 30% of stopped, non-member notes that jump or glide at rate 165 or more get a scoop of
    // 2 to 5 cents. When u1 is below 0.225 the scoop is flat, so three quarters of scoops are
    // flat.
    if (!open && h == 0 && !slot.isMpe && (c.glideRate <= 0.0f || c.glideRate >= 165.0f) && u1 < 0.3f)
        c.scoopCents = (0.4f + 0.6f * u2) * 5.0f * (u1 < 0.225f ? -1.0f : 1.0f);
}

void ViolinPlayer::startVibrato(bool legatoMove)
{
    const EngineParams& p = *params;
    const float u1 = vibratoRng.uniform();
    const float u2 = vibratoRng.uniform();
    const float u3 = vibratoRng.uniform();
    // The vibrato delay varies by up to ±25%.
    const float d = std::max(p.vibratoDelaySec, 0.0f) * (1.0f + 0.25f * (2.0f * u3 - 1.0f));
    // Vibrato continues when the envelope is above 0.05 and the move is legato, vibrato is still
    // armed, or it ended under 0.3 s ago.
    const bool continuing =
        vibratoEnv2 > 0.05f && (legatoMove || vibratoArmed || time - lastVibratoEnd < 0.3);
    // tau is the jittered delay divided by 3.4, with a floor. For example, a 0.34 s delay gives
    // 0.1 s for a fresh start but 0.12 s when continuing.
    const float tau = std::max(d / 3.4f, continuing ? 0.12f : 0.02f);
    vibratoAttackCoef = float(1.0 - std::exp(-1.0 / (double(tau) * rate)));
    if (continuing)
    {
        // Continuing vibrato keeps 35% of its depth and restarts at once, while fresh vibrato
        // starts at zero after half the delay.
        vibratoEnv1 *= 0.35f;
        vibratoEnv2 *= 0.35f;
        vibratoOnset = 0.0f;
    }
    else
    {
        vibratoEnv1 = vibratoEnv2 = 0.0f;
        vibratoOnset = 0.5f * d;
    }
    vibratoRampStart = vibratoOnset + 3.4f * tau;
    vibratoAmount = 1.0f + 0.3f * (2.0f * u1 - 1.0f);
    vibratoRateJitter = 1.0f + 0.05f * (2.0f * u2 - 1.0f);
    vibratoArmed = true;
    vibratoTime = 0.0f;
}

void ViolinPlayer::noteOff(int n, int velocity, int channel, EngineDisplay* display)
{
    if (n < kKeySwitchArco || n > kKeySwitchHarmonics)
    {
        const int idx = findNote(n, channel);
        if (idx >= 0)
        {
            // The note is copied first because removeNote overwrites this slot.
            const HeldNote slot = notes[idx];
            lastNoteDuration = time - slot.startTime;
            removeNote(idx);
            // Releasing a silent chord note only removes it from the list.
            if (slot.sounding)
            {
                if (noteCount == 0)
                {
                    vibratoArmed = false;
                    lastVibratoEnd = time;
                    // A fast release leaves the bow resting on the string, which damps it.
                    bowResting = float(velocity) / 127.0f > 0.75f && !quickRestroke;
                    control[slot.string].holdFinger = true;
                }
                else if (soundingCount() == 0)
                {
                    // If notes are still held but none sounds, the newest one takes over with a
                    // legato pitch move and continuing vibrato, but no new stroke.
                    const int newest = noteCount - 1;
                    notes[newest].sounding = true;
                    assignPitch(newest, true);
                    bowedString = notes[newest].string;
                    lastNote = notes[newest].note;
                    startVibrato(true);
                }
                refreshBowTarget();
            }
        }
    }
    // The display is cleared for every key, including key switches.
    if (display != nullptr) display->clearHeld(n);
}

} // namespace ostria
