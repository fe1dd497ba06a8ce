#pragma once

namespace ostria
{

// The voicing selected by "Strings" ("tone_test"): a body gain curve, the voicing shelf and the shape of
// the radiation bank.
struct VoicingTable
{
    static constexpr int kCurvePoints = 12;

    // Body gain curve, dB at 60 * 2^(0.65 i) Hz.
    float bodyCurveDb[kCurvePoints] = {};
    // Voicing shelf, dB per unit of bow level, of "tone" + pressure and of contact point.
    float shelfPerBowLevel = 0.0f, shelfPerBrightness = 0.0f, shelfPerContact = 0.0f;
    // Radiation bank: lowest mode (Hz), direct-path gain above the first and the second corner, modes per
    // octave, quality per Hz, first corner (Hz).
    float radiationLowestHz = 0.0f, directGainFirst = 0.0f, directGainSecond = 0.0f;
    float radiationModesPerOctave = 0.0f, radiationQPerHz = 0.0f, directFirstCornerHz = 0.0f;
    int loaded = 0;

    VoicingTable() { load(0); }
    void load(int voicing);
    // Interpolated body gain curve (linear gain) at frequency f in Hz.
    double gain(double f) const;
    bool shelfActive() const
    {
        return shelfPerBowLevel != 0.0f || shelfPerBrightness != 0.0f || shelfPerContact != 0.0f;
    }
};

} // namespace ostria
