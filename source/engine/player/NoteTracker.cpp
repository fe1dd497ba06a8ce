// Held notes, string choice and chords.
#include "NoteTracker.h"

#include "ViolinFacts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ostria
{
namespace
{
// Natural harmonics 2..6: interval above the open string in cents.
constexpr float kHarmonicCents[5] = {1200.0f, 1901.955f, 2400.0f, 2786.3137f, 3101.955f};
// Pure-fifth open strings against equal temperament, cents (G, D, A, E).
constexpr float kOpenOffset[strings::kCount] = {-3.9f, -2.0f, 0.0f, 2.0f};
} // namespace

void NoteTracker::reset() noexcept
{
    // Most edits of the note list bump changes; setPressure and setBend leave it as it is. The -1
    // times mark "no note yet", which joinsChord reads as no chord to join.
    ++changes;
    noteCount = 0;
    lastNote = -1;
    chordStart = -1.0;
    lastNoteOnTime = -1.0;
    lastNoteDuration = 1.0;
    resortPending = false;
    resortAt = 0.0;
}

int NoteTracker::soundingCount() const noexcept
{
    int k = 0;
    for (int i = 0; i < noteCount; ++i)
        k += notes[i].sounding ? 1 : 0;
    return k;
}

// A query on channel 0 or 1 matches the note on any channel, and a note held on channel 0 or 1
// matches any query channel. The first match in list order wins, which is arrival order since add
// appends.
int NoteTracker::find(int note, int channel) const noexcept
{
    for (int i = 0; i < noteCount; ++i)
    {
        if (notes[i].note != note) continue;
        if (channel < 2 || notes[i].channel == channel || notes[i].channel < 2) return i;
    }
    return -1;
}

void NoteTracker::remove(int index) noexcept
{
    ++changes;
    // Later notes shift down by one, so arrival order survives and every index after `index` drops
    // by one.
    for (int i = index; i + 1 < noteCount; ++i)
        notes[i] = notes[i + 1];
    --noteCount;
}

void NoteTracker::clear() noexcept
{
    ++changes;
    noteCount = 0;
    resortPending = false;
}

int NoteTracker::add(const HeldNote& slot) noexcept
{
    ++changes;
    // Appends at the end and returns the new note's index.
    notes[noteCount] = slot;
    return noteCount++;
}

void NoteTracker::silenceAll() noexcept
{
    ++changes;
    for (int i = 0; i < noteCount; ++i)
        notes[i].sounding = false;
}

void NoteTracker::setTimbre(int channel, float value) noexcept
{
    ++changes;
    for (int i = 0; i < noteCount; ++i)
        if (notes[i].channel == channel)
        {
            notes[i].timbre = std::clamp(value, 0.0f, 1.0f);
            notes[i].hasTimbre = true;
        }
}

void NoteTracker::setPressure(int channel, float value) noexcept
{
    for (int i = 0; i < noteCount; ++i)
        if (notes[i].channel == channel)
        {
            notes[i].pressure = value;
            notes[i].hasPressure = true;
        }
}

void NoteTracker::setBend(int channel, float value) noexcept
{
    for (int i = 0; i < noteCount; ++i)
        if (notes[i].channel == channel)
        {
            // A real change of bend marks the note as carrying its own pitch, and stepString then
            // leaves its vibrato out. A repeated identical value keeps the vibrato.
            if (std::fabs(value - notes[i].bend) > 1e-4f) notes[i].ownPitch = true; // its vibrato stops
            notes[i].bend = std::clamp(value, -1.0f, 1.0f);
        }
}

bool NoteTracker::joinsChord(double now) noexcept
{
    // The window counts from the chord's first note, not from the previous one. Notes spaced just
    // under kChordWindow apart therefore stop joining once the first is a full window old.
    const bool chord = lastNoteOnTime >= 0.0 && now - chordStart < kChordWindow;
    if (!chord) chordStart = now;
    return chord;
}

void NoteTracker::scheduleChordResolution(double now) noexcept
{
    resortPending = true;
    resortAt = now + kChordDelay;
}

bool NoteTracker::resolveChordIfDue(double now) noexcept
{
    if (!(resortPending && now >= resortAt)) return false;
    resortPending = false;
    ++changes;
    // Rank by note, ascending (ties by arrival); the two highest sound.
    for (int i = 0; i < noteCount; ++i)
    {
        // Rank is the number of notes lower, with ties going to the earlier arrival. For example,
        // pitches 60, 67, 64 rank 0, 2, 1; with three notes the threshold is 1, so 67 and 64
        // sound. With one or two notes the threshold is at most 0, so all sound.
        int rank = 0;
        for (int j = 0; j < noteCount; ++j)
            if (notes[j].pitchNote < notes[i].pitchNote ||
                (notes[j].pitchNote == notes[i].pitchNote && j < i))
                ++rank;
        notes[i].sounding = rank >= noteCount - 2;
    }
    return true;
}

void NoteTracker::findHarmonic(double note, int& string, int& harmonic) noexcept
{
    // The lowest harmonic wins; among strings with the same one, the highest string.
    string = -1;
    harmonic = 0;
    // A note 19 semitones above string s gives -1900 + 1901.955 + the offset. On the string with
    // offset 0 that is 1.955 cents, under 20, so the third harmonic is used. With no match, string
    // stays -1 and harmonic 0.
    for (int h = 0; h < 5; ++h)
        for (int s = strings::kCount - 1; s >= 0; --s)
            if (std::fabs(float(strings::openNote[s] - note) * 100.0f + kHarmonicCents[h] + kOpenOffset[s]) <
                20.0f)
            {
                string = s;
                harmonic = h + 2;
                return;
            }
}

int NoteTracker::chooseString(const StringRequest& r, double now) const noexcept
{
    const int n = r.note;
    bool busy[strings::kCount] = {false, false, false, false};
    // In a chord, a string holding any note started within the window counts as taken.
    if (r.inChord)
        for (int i = 0; i < noteCount; ++i)
            if (now - notes[i].startTime < kChordWindow) busy[notes[i].string] = true;
    const int current = r.inChord ? -1 : r.bowedString;
    const bool currentUsable = current >= 0 && !busy[current] && strings::fits(current, n);

    int s = -1;
    const int fixed = int(r.fixedString) - 1; // the chosen string, -1 = automatic
    if (fixed >= 0 && fixed < strings::kCount && strings::fits(fixed, n) && !busy[fixed]) s = fixed;
    bool glideSame = false;
    if (s < 0 && r.glideWanted && currentUsable)
    {
        s = current;
        glideSame = true;
    }
    // Outside a chord the bowed string is kept for a step of at most 4 semitones from the last
    // note, reaching at most 9 above its open string.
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
    // Only in a chord may a note share a string that is already taken.
    if (s < 0 && r.inChord)
    {
        // Every string taken: a note the A or E string can play shares the upper pair, any other the lower.
        if (n < violin::kOpenStrings[2] || n > violin::kHighestNote)
            s = strings::fits(1, n) ? 1 : strings::fits(0, n) ? 0 : -1;
        else
            s = strings::fits(3, n) ? 3 : 2;
    }
    if (s < 0) return -1;

    // Open-string avoidance: a stopped unison on the next lower string allows vibrato.
    if (r.arco && s != 0 && !r.inChord && !glideSame && r.fixedString == StringChoice::automatic &&
        n == strings::openNote[s] && (r.channel >= 2 || r.vibratoWanted) && strings::fits(s - 1, n))
        s = s - 1;
    return s;
}

int NoteTracker::reassignChord(double now, int (&moved)[kMaxNotes]) noexcept
{
    ++changes;
    int count = 0;
    for (int i = 0; i < noteCount; ++i)
        if (now - notes[i].startTime < kChordWindow && notes[i].harmonic == 0) moved[count++] = i;
    std::sort(moved, moved + count, [this](int a, int b) { return notes[a].pitchNote > notes[b].pitchNote; });

    int previous = strings::kCount; // so that the first note tries E
    for (int j = 0; j < count; ++j)
    {
        HeldNote& slot = notes[moved[j]];
        const int attempt = previous - 1;
        int s = -1;
        if (attempt >= 0 && strings::fits(attempt, slot.pitchNote))
            s = attempt;
        else
            for (int t = attempt - 1; t >= 0; --t)
                if (strings::fits(t, slot.pitchNote))
                {
                    s = t;
                    break;
                }
        if (s >= 0) slot.string = s;
        previous = slot.string;
    }
    return count;
}

void NoteTracker::survey(float contact, NoteSurvey& out) const noexcept
{
    out = NoteSurvey();
    const float pc = contact;
    for (int i = 0; i < noteCount; ++i)
    {
        const HeldNote& s = notes[i];
        // Later notes overwrite earlier ones, so each string records its most recent note,
        // sounding or not.
        if (s.string >= 0 && s.string < strings::kCount) out.stringNote[s.string] = i; // the most recent wins
        if (!s.sounding) continue;
        out.anySounding = true;
        out.activeBits |= 1u << s.string;
        // Without timbre, contact gets a small jitter. For example, pc 0.5 with jitter 1 gives 0.5
        // + 0.5·0.5·0.08 = 0.52.
        out.contactSum += s.hasTimbre ? s.timbre : pc + (1.0f - pc) * pc * 0.08f * s.contactJitter;
        ++out.contactCount;
    }
}

} // namespace ostria
