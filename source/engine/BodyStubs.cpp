// Pass-through stand-ins for the body, voicing, radiation, wood and room stages until they are built.
#include "BodyModes.h"
#include "RadiationBank.h"
#include "RoomReverb.h"
#include "VoicingShelf.h"
#include "VoicingTable.h"
#include "WoodBank.h"

namespace ostria
{
// Only the voicing number is kept; gain is 1 at every frequency.
void VoicingTable::load(int voicing) { loaded = voicing; }
double VoicingTable::gain(double) const { return 1.0; }

// The feedback to the strings stays 0, and step sends bridge signal plus hiss unchanged to both
// channels.
void BodyModes::build(uint32_t, double, float, const VoicingTable&) { feed = 0.0f; }
void BodyModes::clear() { feed = 0.0f; }
void BodyModes::step(float x, float hiss, float& left, float& right)
{
    left = x + hiss;
    right = x + hiss;
}

void VoicingShelf::prepare(double) {}
void VoicingShelf::clear() {}
void VoicingShelf::updateTarget(const VoicingTable&, float, float, float) {}
void VoicingShelf::process(float&, float&) {}

// The bank reports no radiators.
void RadiationBank::build(uint32_t, double, const VoicingTable&) { count = 0; }
void RadiationBank::clear() {}
void RadiationBank::process(float&, float&) {}

void WoodBank::build(double) {}
void WoodBank::clear() {}
void WoodBank::process(float&, float&) {}

// These stages leave the samples untouched.
RoomReverb::RoomReverb(double) {}
void RoomReverb::setRoom(float) {}
void RoomReverb::clear() {}
void RoomReverb::process(float&, float&, float) {}
} // namespace ostria
