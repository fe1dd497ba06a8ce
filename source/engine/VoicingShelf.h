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
};

} // namespace ostria
