#pragma once

#include "DspUtil.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace ostria::lanes
{
// Four floats side by side, and the mask arithmetic that turns per-lane branches into selections.
using V = __m128;

// mask ? a : b, lane by lane (a mask lane is all ones or all zeros). Written as a vector select, so that
// code compiled for SSE4.1 or AVX uses one blend where plain SSE2 needs and, and-not and or.
inline V sel(V mask, V a, V b) noexcept
{
    using Fv = float __attribute__((vector_size(16)));
    using Iv = int32_t __attribute__((vector_size(16)));
    return V(reinterpret_cast<Iv>(mask) < 0 ? reinterpret_cast<Fv>(a) : reinterpret_cast<Fv>(b));
}
inline V absV(V x) noexcept
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}
inline V negV(V x) noexcept
{
    return _mm_xor_ps(x, _mm_set1_ps(-0.0f));
}
inline V flushV(V x) noexcept
{
    return _mm_andnot_ps(_mm_cmplt_ps(absV(x), _mm_set1_ps(kTiny)), x);
}
inline V allOnes() noexcept
{
    return _mm_castsi128_ps(_mm_set1_epi32(-1));
}
inline V loadMask(const int32_t* m) noexcept
{
    return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}
inline void storeMask(int32_t* m, V v) noexcept
{
    _mm_store_si128(reinterpret_cast<__m128i*>(m), _mm_castps_si128(v));
}

} // namespace ostria::lanes
#endif
