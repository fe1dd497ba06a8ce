#pragma once

// The search that chose which seeded output signs of the body and radiation modes the engine turns
// (TurnedSigns.cpp), and the measure it judges the whole body chain by. It runs in the tests only: the
// engine applies its tabulated result.

#include <complex>
#include <string>
#include <vector>

namespace ostria::test
{
namespace noteshare
{
// Every note the chain colours: quarter tones over the playable range (G3 to G#7, so that vibrato and
// bends are covered), each with its first partials. A bowed string is close to a sawtooth (partial h at
// 1/h); where the chain leaves a note's odd partials (or those that are not multiples of 3) with too small
// a share of its power, what leaves the instrument repeats at half (a third of) the note's period and is
// heard an octave (a twelfth) high although the string plays it right.
constexpr int kLowNote = 55, kHighNote = 104;
constexpr int kNotes = 4 * (kHighNote - kLowNote) + 1;
constexpr int kHarmonics = 6;
constexpr int kPoints = kNotes * kHarmonics;

// Measured on rendered output: 0.07 of a note's power in its odd partials or less sounds an octave high,
// 0.1 to 0.16 is on the edge; 0.2 leaves a margin.
constexpr double kShareWanted = 0.2;

// A turn may take a note that is fine by no more than this cost; a turn that takes any note further is
// not made.
constexpr double kHarmed = 0.75;

// No turn may take a note's level more than 9 dB under or over where the signs as drawn had it: a note
// must not go dead, nor jump out of the notes around it, while another is mended. The top of the E string
// (from B-flat 6) speaks only a little above the bow's noise: there no turn may make a note more than
// 0.7 dB quieter.
constexpr double kLevelFloor = 0.125, kLevelCeiling = 8.0;
constexpr int kQuietTop = 4 * (94 - kLowNote);
constexpr double kTopFloor = 0.85;

double noteHz(int n);    // quarter-tone note n
double pointHz(int p);   // partial p % kHarmonics + 1 of note p / kHarmonics
int noteIndex(int midi); // the quarter-tone index of a MIDI note

// For the chain response `at` (one value per point): the note's power, partials weighted as a sawtooth's;
// its smaller share of odd and of not-third partials; and how far it falls short of kShareWanted (0 when
// it has it).
double power(int n, const std::complex<double>* at);
double share(int n, const std::complex<double>* at);
double cost(int n, const std::complex<double>* at);
} // namespace noteshare

// The whole body chain's mid response at every note point for a "Strings" voicing at a host rate, built as
// the engine builds it (the body at the engine rate), with the tabulated signs turned or as drawn; the
// wood bank left out or in.
std::vector<std::complex<double>> chainResponse(int voicing, double hostRate, bool turned, bool wood);

struct SearchedSigns
{
    std::vector<int> body, radiation;
    int radiationModes = 0;
};

// Greedy, one sign at a time: the radiation bank's first (candidates within a whole tone of a note's
// first three partials), judged through the body as drawn, then the body's (every seeded mode), judged
// through the turned radiation bank; each time the turn that most relieves the worst note, so long as no
// fine note is harmed and no note's level leaves its window. Last (not for "Mellow"), the body's modes from
// kWoodSearchedHz to kTopNoteHz once more, each time the turn that most evens the note levels (as
// searchWoodSigns judges them), so long as no note's octave share gets worse past kHarmed. Then (with
// `topDips`; searchWoodSigns judges through the chain without them), for every voicing, the dips the top of
// the E string (C7 to G#7) falls into: the body's own, over eighth tones, while one lies deeper than
// kTopBodyDipDb under the power of its modes there, and the radiation bank's at the notes, while one lies
// deeper than kTopRadiationDipDb; and (for "Bright") the radiation bank's likewise at the notes kMiddleDipLow
// to kMiddleDipHigh (F5 to G5, candidates within a whole tone of them; no turn may lift their mean power over
// their modes' past kMiddleMeanCapDb, where the bank's band level would stand out); each time the turn (or
// turn back) that most lessens the deepest, so long as no note's octave share gets worse past kHarmed.
// Deterministic for a voicing and rate.
constexpr double kTopBodyDipDb = 9.0, kTopRadiationDipDb = 6.0;
constexpr int kMiddleDipLow = 77, kMiddleDipHigh = 79;
constexpr double kMiddleMeanCapDb = 1.5;
SearchedSigns searchTurnedSigns(int voicing, double hostRate, bool topDips = true);

// The wood bank's signs above kWoodSearchedHz, chosen so that through the whole chain (each "Strings"
// voicing with its turned signs, the top dips not yet mended) notes a quarter tone and a semitone
// apart differ little in level and none falls far under those around it, judged on the levels a sawtooth
// leaves at quarter tones from G3 to G#7. Greedy, one sign at a time from the wood's first signs
// (WoodBank::kFirstSigns), each time the turn that most evens the levels, so long as no note's octave-share
// cost rises past its own plus kShareSlack or past noteshare::kHarmed. Deterministic for a rate; returns the
// whole sign row.
constexpr double kWoodSearchedHz = 900.0;
constexpr double kTopNoteHz = 3500.0; // a little over G#7's fundamental
constexpr double kShareSlack = 0.2;
std::string searchWoodSigns(double hostRate);

// The wood bank's signs below kWoodSearchedHz, chosen so that the wood alone has no deep dip where a
// note's fundamental may fall (F3, where a bend takes the open G, to C6; eighth tones): neighbours of
// opposite sign that overlap cancel, and a note there is buried under the body's ringing at the note before
// it. Judged against the band's level (the power of the plain path and the modes, which no sign changes): the
// worst of each dip's depth and half each peak's height. Greedy, one sign at a time from the first signs, the
// modes above keeping the bank's own (searchWoodSigns); deterministic for a rate; returns the whole sign row.
std::string searchLowWoodSigns(double hostRate);

} // namespace ostria::test
