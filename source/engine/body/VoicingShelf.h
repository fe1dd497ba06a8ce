#pragma once

namespace ostria
{
struct VoicingTable;

// The host-rate high shelf whose gain follows bow level, "tone" + pressure and the contact point.
struct VoicingShelf
{
    void prepare(double hostRate);
    void clear();
    // Engine-rate update of the shelf target from the bow and voicing state.
    void updateTarget(const VoicingTable& table, float bowTarget, float tonePlusPressure, float contactPos);
    // One host sample, both channels; only called when the table's shelf entries are not all zero.
    void process(float& left, float& right);

    // Target and smoothed value of m, the square root of the shelf's linear gain above its corner.
    float target() const { return shelfTarget; }
    float current() const { return m; }

    // Calls f(part, values, count) for the state it carries from sample to sample.
    template <class F> void visitState(F& f) const
    {
        f("voicing shelf", &m, 1);
        f("voicing shelf", &ic[0][0], 4);
    }

  private:
    float shelfTarget = 1.0f;
    float m = 1.0f;
    float bowLevel = 0.0f; // L, held while the bow target is 0
    float lastDb = 1e30f;  // the level the target was last computed for
    float smoothCoef = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic[2][2] = {}; // [channel][ic1, ic2]
};

} // namespace ostria
