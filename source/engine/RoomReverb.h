#pragma once

#include <vector>

namespace ostria
{

// Stereo feedback delay network: four input diffusers, eight damped lines, Householder feedback.
class RoomReverb
{
  public:
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 4;

    explicit RoomReverb(double hostRate);
    void setRoom(float room);
    void clear();
    // One stereo sample; the dry signal passes at unity and mix scales the wet part.
    void process(float& left, float& right, float mix);

    float t60() const { return decaySeconds; }
    float size() const { return sizeFactor; }
    float lineDelay(int i) const { return delay[i]; }
    float lineGain(int i) const { return gain[i]; }
    float dampCoef() const { return damp; }

  private:
    void setShape(float sizeFactorIn, float t60Seconds);

    struct Diffuser
    {
        std::vector<float> ring;
        int pos = 0;
        float process(float x);
    };
    struct Line
    {
        std::vector<float> ring; // power-of-two length
        int mask = 0;
    };

    double fs;
    Diffuser diffusers[kDiffusers]; // left 4.77 ms, 3.59 ms; right 5.31 ms, 2.93 ms
    Line lines[kLines];
    int writePos = 0;
    float delay[kLines] = {};
    int whole[kLines] = {};   // whole samples of each delay
    float readT[kLines] = {}; // interpolation point, 1 - the fraction of the delay
    float gain[kLines] = {};
    float dampState[kLines] = {};
    float damp = 0.0f;
    float decaySeconds = 2.0f;
    float sizeFactor = 1.0f;
};

} // namespace ostria
