/*
 * Designs Biquad's cookbook shelves: every term is formed in double precision, divided by a0 so
 * that process() needs no a0, and rounded to float once at the end.
 */
#include "Biquad.h"

#include <cmath>

namespace ostria
{

void Biquad::setShelf(double rate, double freq, double gainDb, bool high)
{
    flat = gainDb == 0.0;
    // A is the square root of the linear gain: +6 dB gives A of about 1.41.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPi * freq / rate;
    const double cw = std::cos(w0);
    // With slope 1 the cookbook's square-root term is exactly 2, hence sqrt(2).
    const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
    const double sqA2alpha = 2.0 * std::sqrt(A) * alpha;
    double nb0, nb1, nb2, na0, na1, na2;
    if (!high)
    {
        nb0 = A * ((A + 1) - (A - 1) * cw + sqA2alpha);
        nb1 = 2 * A * ((A - 1) - (A + 1) * cw);
        nb2 = A * ((A + 1) - (A - 1) * cw - sqA2alpha);
        na0 = (A + 1) + (A - 1) * cw + sqA2alpha;
        na1 = -2 * ((A - 1) + (A + 1) * cw);
        na2 = (A + 1) + (A - 1) * cw - sqA2alpha;
    }
    else
    {
        nb0 = A * ((A + 1) + (A - 1) * cw + sqA2alpha);
        nb1 = -2 * A * ((A - 1) + (A + 1) * cw);
        nb2 = A * ((A + 1) + (A - 1) * cw - sqA2alpha);
        na0 = (A + 1) - (A - 1) * cw + sqA2alpha;
        na1 = 2 * ((A - 1) - (A + 1) * cw);
        na2 = (A + 1) - (A - 1) * cw - sqA2alpha;
    }
    b0 = float(nb0 / na0);
    b1 = float(nb1 / na0);
    b2 = float(nb2 / na0);
    a1 = float(na1 / na0);
    a2 = float(na2 / na0);
}

} // namespace ostria
