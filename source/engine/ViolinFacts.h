#pragma once

// What the instrument is, in MIDI note numbers, for the engine, the editor's keyboard and the renderer:
// the playable range, the open strings and the key switches of the articulations.
namespace ostria::violin
{

inline constexpr int kLowestNote = 55;                   // G3, the open G string
inline constexpr int kHighestNote = 104;                 // the top of the E string
inline constexpr int kOpenStrings[4] = {55, 62, 69, 76}; // G3, D4, A4, E5
inline constexpr int kKeySwitchArco = 24;
inline constexpr int kKeySwitchPizzicato = 25;
inline constexpr int kKeySwitchHarmonics = 26;

} // namespace ostria::violin
