#pragma once

namespace ostria
{

// The host-rate bank of 100 fixed wood modes used by the "Wood" body voicings.
struct WoodBank
{
    void build(double hostRate);
    void clear();
    void process(float& left, float& right);
};

} // namespace ostria
