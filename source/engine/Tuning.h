#pragma once

// Tunings other than equal temperament: Scala scales (.scl) and keyboard mappings (.kbm) read into a
// fixed table of 128 notes that the audio thread reads without allocating.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostria
{

// Every MIDI note's frequency under a tuning. Built on the message thread, then only read: the audio
// thread keeps a pointer to it.
struct TuningTable
{
    static constexpr int kNotes = 128;
    // Frequency of each note relative to the reference frequency.
    double ratio[kNotes] = {};
    // False for a key the mapping leaves out: it plays nothing.
    bool mapped[kNotes] = {};
    // The keyboard mapping's own reference frequency in Hz, or 0 when the reference note sounds at "a4"
    // (no mapping file).
    double referenceHz = 0.0;

    double hz(int note, double a4Hz) const noexcept
    {
        return (referenceHz > 0.0 ? referenceHz : a4Hz) * ratio[note];
    }
};

// A scale: its description and its pitches in cents above 1/1, degree 1 to N; the last is the period.
struct ScalaScale
{
    std::string description;
    std::vector<double> cents;
};

// A keyboard mapping: which scale degree each key plays and where the reference pitch sits.
struct KeyboardMap
{
    int size = 0; // keys in one repeat of the pattern; 0 = every key the next degree
    int firstNote = 0, lastNote = 127;
    int middleNote = 60;      // the key that plays degree 0 (1/1)
    int referenceNote = 69;   // the key tuned to the reference frequency
    double referenceHz = 0.0; // 0 = "a4"
    int octaveDegree = 0;     // the degree one repeat of the pattern moves by; 0 with size 0: the period
    std::vector<int> degrees; // the pattern, kUnmapped for a key that plays nothing
    int referenceLine = 0;    // the line of the reference note, for messages

    static constexpr int kUnmapped = -0x7fffffff;
};

// Readers for the two file formats. On a malformed file they return nothing and set `error` to a message
// that names the line ("line 4: ...").
std::optional<ScalaScale> readScala(const std::string& text, std::string& error);
std::optional<KeyboardMap> readKeyboardMap(const std::string& text, std::string& error);

// The keyboard mapping used without a .kbm file: degree 0 on middle C, A4 (note 69) at "a4".
KeyboardMap defaultKeyboardMap();

// The table of a scale under a mapping. Fails (with a message) when the reference note plays nothing.
std::optional<TuningTable> buildTuning(const ScalaScale& scale, const KeyboardMap& map, std::string& error);

// A tuning made from the files' text, as it is stored and loaded: the .kbm text may be empty.
struct TuningFiles
{
    std::string scl, kbm;
};
std::optional<TuningTable> buildTuning(const TuningFiles& files, std::string& error);

// Twelve-tone equal temperament with A4 (note 69) at "a4": what a tuning change starts from when no
// tuning was loaded.
TuningTable equalTemperament() noexcept;

// The keys a MIDI Tuning Standard message retunes, and their frequencies in Hz (absolute: the standard
// places note 69 at 440 Hz). Real-time single-note tuning change (F0 7F dev 08 02 tt ll [kk xx yy zz]...
// F7) and bulk tuning dump (F0 7E dev 08 01 tt name[16] [xx yy zz]x128 checksum F7); the tuning program
// tt is not looked at, and an entry 7F 7F 7F changes nothing.
struct TuningChanges
{
    int count = 0;
    uint8_t key[128] = {};
    double hz[128] = {};
};
// Real-time safe. False when the bytes are not such a message or are malformed in any way (a data byte
// with its top bit set, a wrong length, a wrong checksum): nothing is to be changed then.
bool readTuningMessage(const uint8_t* data, int size, TuningChanges& out) noexcept;
// Applies the changes to a table whose reference frequency is set (in Hz, not "a4"). Real-time safe.
void applyTuningChanges(const TuningChanges& changes, TuningTable& table) noexcept;

// Where a tuned pitch is played: the equal-tempered note (A4 = "a4") whose string range places it, the
// highest such note at or below the pitch, with a small allowance so that a pitch a hair below a
// tempered note counts as that note; a pitch from 1 to 15 cents above the open D, A or E string is placed
// a note lower (stopped on the string below). Very low or high pitches give notes no string fits.
int tunedPlacementNote(double hz, double a4Hz) noexcept;
// The same pitch as a fractional note number (69 = "a4").
double tunedNoteNumber(double hz, double a4Hz) noexcept;

} // namespace ostria
