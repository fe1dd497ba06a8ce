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
    // True while every ring and state is exactly zero: a sample of silence then costs nothing.
    bool isQuiet() const { return zeroRun >= quietAfter; }

    // Calls f(part, values, count) for the rings and damping states (the engine's state walk).
    // n samples of silence into a reverb whose state is all zero: only its count of quiet samples moves.
    void idle(int n) noexcept { zeroRun = n < quietAfter - zeroRun ? zeroRun + n : quietAfter; }

    template <class F> void visitState(F&& f) const
    {
        for (const auto& d : diffusers)
            f("reverb diffuser", d.ring.data(), int(d.ring.size()));
        for (const auto& l : lines)
            f("reverb line", l.ring.data(), int(l.ring.size()));
        f("reverb damping", dampState, kLines);
    }

  private:
    void setShape(float sizeFactorIn, float t60Seconds);

    struct Diffuser
    {
        std::vector<float> ring;
        int pos = 0;
        // ORs the bits of the value it stores into `written`.
        float process(float x, int& written);
    };
    struct Line
    {
        // A power-of-two ring plus a copy of its first three samples after its end, so that the four
        // samples of a cubic read are always contiguous.
        std::vector<float> ring;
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
    // Samples in a row in which every value written and every damping state was zero; once that covers
    // the longest ring, the whole state is zero.
    int zeroRun = 0;
    int quietAfter = 0;
};

} // namespace ostria
