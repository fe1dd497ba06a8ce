#pragma once

namespace ostria
{

// Stereo feedback delay network: four input diffusers, eight damped lines, Householder feedback.
class RoomReverb
{
public:
    explicit RoomReverb(double hostRate);
    void setRoom(float room);
    void clear();
    // One stereo sample; the dry signal passes at unity and mix scales the wet part.
    void process(float& left, float& right, float mix);
};

} // namespace ostria
