#pragma once

namespace ostria
{

// The voicing table selected by "tone_test": a body gain curve (entries 0-11), the voicing shelf
// (12-14) and the radiation bank's shape (15-20).
struct VoicingTable
{
    float t[21] = {};
    int loaded = 0;

    VoicingTable() { load(0); }
    void load(int voicing);
    // Interpolated body gain curve (linear gain) at frequency f in Hz.
    double gain(double f) const;
    bool shelfActive() const { return t[12] != 0.0f || t[13] != 0.0f || t[14] != 0.0f; }
};

} // namespace ostria
