#pragma once

#include "DspUtil.h"

#include <cmath>
#include <emmintrin.h>

namespace ostria
{

// Slow random wobble: white noise through two cascaded one-pole low-passes at fc, scaled to unit RMS.
struct NoiseLane
{
    float c = 0.0f, gain = 0.0f, s1 = 0.0f, s2 = 0.0f;

    void prepare(double fc, double rate)
    {
        const double cd = 1.0 - std::exp(-kTwoPi * fc / rate);
        const double a = 1.0 - cd;
        // Variance of the cascade for uniform white noise in [-1, 1) (variance 1/3).
        const double var = ((1.0 + a * a) * cd * cd * cd * cd / std::pow(1.0 - a * a, 3.0)) / 3.0;
        c = float(cd);
        gain = float(1.0 / std::sqrt(var));
        clear();
    }
    void clear() { s1 = s2 = 0.0f; }

    float step(float white)
    {
        s1 = flushTiny(s1 + (white - s1) * c);
        s2 = flushTiny(s2 + (s1 - s2) * c);
        return s2 * gain;
    }
};

// Four NoiseLanes stepped together in SSE lanes, sample for sample the same as four separate lanes.
struct alignas(16) NoiseQuad
{
    float c[4] = {}, gain[4] = {}, s1[4] = {}, s2[4] = {};

    void prepare(int lane, double fc, double rate)
    {
        NoiseLane l;
        l.prepare(fc, rate);
        c[lane] = l.c;
        gain[lane] = l.gain;
        s1[lane] = s2[lane] = 0.0f;
    }
    void clear()
    {
        for (int k = 0; k < 4; ++k)
            s1[k] = s2[k] = 0.0f;
    }
    void step(const float* white, float* out) { step(_mm_loadu_ps(white), out); }
    // The same with the four white values in a register: a caller that gathers them from scalars
    // avoids storing them one by one and loading them as one vector, which the processor cannot forward.
    void step(__m128 white, float* out)
    {
        __m128 a = _mm_load_ps(s1);
        __m128 b = _mm_load_ps(s2);
        advance(white, _mm_load_ps(c), a, b);
        _mm_store_ps(s1, a);
        _mm_store_ps(s2, b);
        _mm_storeu_ps(out, _mm_mul_ps(b, _mm_load_ps(gain)));
    }
    // One step of the four cascades with states a (first pole) and b (second) and coefficients vc.
    static void advance(__m128 white, __m128 vc, __m128& a, __m128& b)
    {
        const __m128 tiny = _mm_set1_ps(kTiny);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        a = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(white, a), vc));
        a = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(a, absMask), tiny), a);
        b = _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(a, b), vc));
        b = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(b, absMask), tiny), b);
    }
};

} // namespace ostria
