#pragma once

#include "EngineParams.h"
#include "StringWaveguide.h"

#include <cstdint>

namespace ostria
{

// One held note.
struct HeldNote
{
    int note = 0;
    int pitchNote = 0;    // the tempered note that places it on a string: `note`, or its tuned pitch's
    double tunedHz = 0.0; // its pitch under a tuning, Hz; 0 = equal temperament from "a4"
    int channel = 0;
    int string = 0;
    int harmonic = 0;   // 0 = stopped or open, 2..6 = natural harmonic
    float level = 0.0f; // velocity after the velocity curve
    float pressure = 0.0f;
    bool hasPressure = false;
    float timbre = 0.5f; // CC 74
    bool hasTimbre = false;
    float bend = 0.0f; // -1..1, per-note (MPE)
    bool isMpe = false;
    bool ownPitch = false; // the note's own bend has moved: its vibrato stops
    bool sounding = false;
    double startTime = 0.0;
    float levelJitter = 0.0f, contactJitter = 0.0f; // -1..1
};

// What the held notes ask of the strings on one sample.
struct NoteSurvey
{
    int stringNote[strings::kCount] = {-1, -1, -1, -1}; // the most recent held slot on each string, or -1
    unsigned activeBits = 0;                            // strings of sounding notes, bit k for string k
    bool anySounding = false;
    float contactSum = 0.0f; // the sounding notes' contact points, summed
    int contactCount = 0;
};

// Where a new note goes, as the note tracker decides it.
struct StringRequest
{
    int note = 0;
    int channel = 0;
    bool arco = true;
    StringChoice fixedString = StringChoice::automatic;
    bool vibratoWanted = false; // "vibrato" high enough that an open string is avoided
    bool inChord = false;
    bool glideWanted = false;
    int bowedString = -1; // the string the bow is on, -1 = none
};

// The held notes in arrival order (oldest first), the key-switch articulation and the chord timing. Which
// string plays a note, and which notes of a chord sound, is decided here.
class NoteTracker
{
  public:
    static constexpr int kMaxNotes = 16;
    static constexpr double kChordWindow = 0.03; // s
    static constexpr double kChordDelay = 0.09;  // s

    // Held notes and chord state forgotten; the key-switch articulation stays.
    void reset() noexcept;

    int count() const noexcept { return noteCount; }
    const HeldNote& operator[](int i) const noexcept { return notes[i]; }
    int soundingCount() const noexcept;
    // The held slot of the note, or -1. On an MPE member channel the channel must match (or the slot be
    // on a master channel); otherwise the note alone decides. Searched from the oldest.
    int find(int note, int channel) const noexcept;
    // Removes a slot; later slots shift down so that the arrival order holds.
    void remove(int index) noexcept;
    // Forgets every note and any pending chord decision.
    void clear() noexcept;
    // Appends a slot (the caller has made room) and returns its index.
    int add(const HeldNote& slot) noexcept;
    void setSounding(int index, bool sounding) noexcept
    {
        notes[index].sounding = sounding;
        ++changes;
    }
    void silenceAll() noexcept;

    // Per-note expression of every slot on an MPE member channel.
    void setTimbre(int channel, float value) noexcept;
    void setPressure(int channel, float value) noexcept;
    void setBend(int channel, float value) noexcept;

    // Key switches override the "articulation" setting until the engine is prepared again.
    void setArticulationOverride(int a) noexcept { articulationOverride = a; }
    int articulation(int setting) const noexcept
    {
        return articulationOverride >= 0 ? articulationOverride : setting;
    }

    // Chord timing. A note-on within the chord window of the first one belongs to its chord.
    bool joinsChord(double now) noexcept;
    void noteStarted(double now) noexcept { lastNoteOnTime = now; }
    void noteEnded(double duration) noexcept { lastNoteDuration = duration; }
    double lastNoteOn() const noexcept { return lastNoteOnTime; }
    double lastDuration() const noexcept { return lastNoteDuration; }
    // The last note played, which keeps a melody on its string.
    int lastPlayed() const noexcept { return lastNote; }
    void setLastPlayed(int note) noexcept { lastNote = note; }
    // The chord's sounding notes are chosen kChordDelay after its later notes arrive.
    void scheduleChordResolution(double now) noexcept;
    bool chordPending() const noexcept { return resortPending; }
    // At the scheduled time the two highest notes sound; true when that happened now.
    bool resolveChordIfDue(double now) noexcept;

    // The natural harmonic that plays the note: {string, harmonic number 2..6}, or {-1, 0}.
    // `note` may be fractional (a tuned pitch).
    static void findHarmonic(double note, int& string, int& harmonic) noexcept;
    // The string for a stopped or open note, or -1 when none fits.
    int chooseString(const StringRequest& r, double now) const noexcept;
    // The notes of the chord (started within the window, no harmonics), highest first, take strings
    // from the top down. Returns how many slots moved, their indices in `moved`.
    int reassignChord(double now, int (&moved)[kMaxNotes]) noexcept;

    // Which strings the held notes want on this sample, and their contact points ("contact" c for notes
    // without their own CC 74 timbre).
    void survey(float contact, NoteSurvey& out) const noexcept;
    // Counts every change a survey can see (notes added, removed, sounding or moved, timbre), so that
    // a survey is taken again only when the notes changed.
    uint32_t changeCount() const noexcept { return changes; }

  private:
    HeldNote notes[kMaxNotes];
    int noteCount = 0;
    int articulationOverride = -1;
    int lastNote = -1;
    double chordStart = -1.0, lastNoteOnTime = -1.0, lastNoteDuration = 1.0;
    bool resortPending = false;
    double resortAt = 0.0;
    uint32_t changes = 0;
};

} // namespace ostria
