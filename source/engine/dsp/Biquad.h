#pragma once

#include "DspUtil.h"

namespace ostria
{

// Direct-form-I biquad (coefficients normalised by a0), states flushed below 1e-15.
struct Biquad
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // A shelf at 0 dB is the identity: it passes its input through, and keeps its states as the identity
    // filter's (output equal to input), so that moving the gain off 0 dB starts from where it was.
    bool flat = false;

    float process(float x)
    {
        if (flat)
        {
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = x;
            return x;
        }
        const float y = flushTiny(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void clear() { x1 = x2 = y1 = y2 = 0.0f; }

    // Audio-EQ-cookbook shelves with slope 1, designed in double precision.
    void setLowShelf(double rate, double freq, double gainDb) { setShelf(rate, freq, gainDb, false); }
    void setHighShelf(double rate, double freq, double gainDb) { setShelf(rate, freq, gainDb, true); }

  private:
    void setShelf(double rate, double freq, double gainDb, bool high);
};

} // namespace ostria
