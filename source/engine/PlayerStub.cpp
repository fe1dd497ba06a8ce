// Stand-in for the player until the strings exist: silence.
#include "ViolinPlayer.h"

namespace ostria
{
// Only the parameter pointer is kept; the rate is ignored.
void ViolinPlayer::prepare(double, const EngineParams* p) { params = p; }
void ViolinPlayer::reset()
{
    bowedString = -1;
    bowDirection = -1.0f;
    bowTarget = 0.0f;
}
void ViolinPlayer::tune() { tuned = true; }
void ViolinPlayer::handleMidi(uint8_t, uint8_t, uint8_t, bool, EngineDisplay*) {}
void ViolinPlayer::setModWheel(float) {}
void ViolinPlayer::setPitchBend(float) {}
// Both outputs are always zero.
void ViolinPlayer::step(float, float& bridge, float& hiss)
{
    bridge = 0.0f;
    hiss = 0.0f;
}
float ViolinPlayer::stringLevel(int) const { return 0.0f; }
} // namespace ostria
