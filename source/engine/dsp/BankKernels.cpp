// The resonator-bank kernels, written once over GCC vector types of W lanes and compiled three times
// under function target attributes (SSE2, AVX2, AVX-512F), so that only the chosen variant's functions use
// the wider instructions and the rest of the program stays portable x86-64. This file is built with
// -ffp-contract=off: a fused multiply-add would round differently on machines that have one.
#include "BankKernels.h"

#include <atomic>
#include <cstring>

namespace ostria
{
namespace
{
// Recursive states are flushed below this magnitude (the engine's flush threshold).
constexpr float kFlush = 1e-15f;
constexpr int kFlushBits = __builtin_bit_cast(int, kFlush);

template <int W> struct Lanes
{
    typedef float F __attribute__((vector_size(4 * W)));
    typedef int I __attribute__((vector_size(4 * W)));
};

typedef Lanes<4>::F F4;
typedef Lanes<8>::F F8;

template <class V> [[gnu::always_inline]] inline void load(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V> [[gnu::always_inline]] inline void store(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Steps the W resonators from k with drive dx and leaves their new outputs in out. With Flush, a resonator
// whose states are both tiny is set to zero and the bits of the states kept are ORed into live; without,
// the states are kept as computed (the bank flushes every kFlushPeriod samples, see BankKernels.h).
// (Vectors pass by reference: these helpers are inlined into each variant and must not depend on the
// default target's calling convention for wide vectors.)
template <int W, bool Flush>
[[gnu::always_inline]] inline void stepLanes(const BankArrays& a, int k, const typename Lanes<W>::F& dx,
                                             typename Lanes<W>::I& live, typename Lanes<W>::F& out)
{
    typedef typename Lanes<W>::F F;
    typedef typename Lanes<W>::I I;
    F s1, s2, b, a1, a2;
    load(s1, a.y1 + k);
    load(s2, a.y2 + k);
    load(b, a.b + k);
    load(a1, a.a1 + k);
    load(a2, a.a2 + k);
    const F y = b * dx + a1 * s1 + a2 * s2;
    if constexpr (!Flush)
    {
        out = y;
        store(a.y2 + k, s1);
        store(a.y1 + k, y);
        return;
    }
    // A resonator is flushed only when both of its states are tiny. Zeroing single samples near each zero
    // crossing would kick a low mode (a1 near 2) and keep it ringing for ever around 1e-13 instead of
    // letting it die.
    // |v| < kFlush compared on the bit patterns, which order non-negative floats as their values do (a
    // NaN's pattern lies above every number's, so a NaN is never flushed, as with a float compare). Both
    // states are tiny when the larger magnitude is; written with selects, which every width compiles
    // to plain vector code.
    const I magnitude = (I){} + 0x7fffffff;
    const I tiny = (I){} + kFlushBits;
    const I zero = {};
    const I magY = (I)y & magnitude, magS = (I)s1 & magnitude;
    const I larger = magY > magS ? magY : magS;
    const I newer = larger < tiny ? zero : (I)y;
    const I older = larger < tiny ? zero : (I)s1;
    out = (F)newer;
    store(a.y2 + k, (F)older);
    store(a.y1 + k, out);
    // A kept resonator has a nonzero state, a flushed one two zeros: any set bit means still ringing.
    live |= newer | older;
}

// acc += y * w, with w read from p.
template <class V> [[gnu::always_inline]] inline void addProduct(V& acc, const V& y, const float* p)
{
    V w;
    load(w, p);
    acc += y * w;
}

template <int W> [[gnu::always_inline]] inline bool anyLane(const typename Lanes<W>::I& live)
{
    int any = 0;
    for (int i = 0; i < W; ++i)
        any |= live[i];
    return any != 0;
}

// The eight partial sums, one per resonator of a group, added up in the one fixed order every variant uses.
[[gnu::always_inline]] inline float finish(const F4& lo, const F4& hi)
{
    const F4 s = lo + hi;
    return (s[0] + s[2]) + (s[1] + s[3]);
}

[[gnu::always_inline]] inline float finish(const F8& acc)
{
    F4 lo, hi;
    std::memcpy(&lo, &acc, sizeof lo);
    std::memcpy(&hi, reinterpret_cast<const char*>(&acc) + sizeof lo, sizeof hi);
    return finish(lo, hi);
}

// ---- 4 lanes: two vectors per group of 8 -------------------------------------------------------------

template <bool Flush>
[[gnu::always_inline]] inline BankResult stepSum4(const BankArrays& bank, int groups, float dx)
{
    const BankArrays a = bank; // a local copy: the stores cannot change its pointers
    const F4 d = (F4){} + dx;
    Lanes<4>::I live = {};
    F4 lo = {}, hi = {};
    for (int g = 0; g < groups; ++g)
    {
        F4 y;
        stepLanes<4, Flush>(a, 8 * g, d, live, y);
        lo += y;
        stepLanes<4, Flush>(a, 8 * g + 4, d, live, y);
        hi += y;
    }
    return {{finish(lo, hi), 0.0f, 0.0f}, !Flush || anyLane<4>(live)};
}

template <bool Flush>
[[gnu::always_inline]] inline BankResult stepWeighted4(const BankArrays& bank, int groups, float dx,
                                                       const float* w0, const float* w1, const float* w2)
{
    const BankArrays a = bank; // a local copy: the stores cannot change its pointers
    const F4 d = (F4){} + dx;
    Lanes<4>::I live = {};
    F4 lo0 = {}, hi0 = {}, lo1 = {}, hi1 = {}, lo2 = {}, hi2 = {};
    for (int g = 0; g < groups; ++g)
    {
        const int k = 8 * g;
        F4 lo, hi;
        stepLanes<4, Flush>(a, k, d, live, lo);
        stepLanes<4, Flush>(a, k + 4, d, live, hi);
        addProduct(lo0, lo, w0 + k);
        addProduct(hi0, hi, w0 + k + 4);
        addProduct(lo1, lo, w1 + k);
        addProduct(hi1, hi, w1 + k + 4);
        addProduct(lo2, lo, w2 + k);
        addProduct(hi2, hi, w2 + k + 4);
    }
    return {{finish(lo0, hi0), finish(lo1, hi1), finish(lo2, hi2)}, !Flush || anyLane<4>(live)};
}

// ---- 8 lanes: one vector per group -------------------------------------------------------------------

template <bool Flush>
[[gnu::always_inline]] inline BankResult stepSum8(const BankArrays& bank, int groups, float dx)
{
    const BankArrays a = bank; // a local copy: the stores cannot change its pointers
    const F8 d = (F8){} + dx;
    Lanes<8>::I live = {};
    F8 acc = {};
    for (int g = 0; g < groups; ++g)
    {
        F8 y;
        stepLanes<8, Flush>(a, 8 * g, d, live, y);
        acc += y;
    }
    return {{finish(acc), 0.0f, 0.0f}, !Flush || anyLane<8>(live)};
}

template <bool Flush>
[[gnu::always_inline]] inline BankResult stepWeighted8(const BankArrays& bank, int groups, float dx,
                                                       const float* w0, const float* w1, const float* w2)
{
    const BankArrays a = bank; // a local copy: the stores cannot change its pointers
    const F8 d = (F8){} + dx;
    Lanes<8>::I live = {};
    F8 acc0 = {}, acc1 = {}, acc2 = {};
    for (int g = 0; g < groups; ++g)
    {
        const int k = 8 * g;
        F8 y;
        stepLanes<8, Flush>(a, k, d, live, y);
        addProduct(acc0, y, w0 + k);
        addProduct(acc1, y, w1 + k);
        addProduct(acc2, y, w2 + k);
    }
    return {{finish(acc0), finish(acc1), finish(acc2)}, !Flush || anyLane<8>(live)};
}

// ---- 16 lanes: two groups per vector, their products added into the 8 sums one group after the other --

typedef Lanes<16>::F F16;

[[gnu::always_inline]] inline void addHalves(F8& acc, const F16& p)
{
    F8 lo, hi;
    std::memcpy(&lo, &p, sizeof lo);
    std::memcpy(&hi, reinterpret_cast<const char*>(&p) + sizeof lo, sizeof hi);
    acc += lo;
    acc += hi;
}

template <bool Flush>
[[gnu::always_inline]] inline BankResult stepSum16(const BankArrays& bank, int groups, float dx)
{
    const BankArrays a = bank; // a local copy: the stores cannot change its pointers
    const F16 d = (F16){} + dx;
    Lanes<16>::I live = {};
    F8 acc = {};
    int g = 0;
    for (; g + 2 <= groups; g += 2)
    {
        F16 y;
        stepLanes<16, Flush>(a, 8 * g, d, live, y);
        addHalves(acc, y);
    }
    Lanes<8>::I live8 = {};
    if (g < groups)
    {
        const F8 d8 = (F8){} + dx;
        F8 y;
        stepLanes<8, Flush>(a, 8 * g, d8, live8, y);
        acc += y;
    }
    return {{finish(acc), 0.0f, 0.0f}, !Flush || anyLane<16>(live) || anyLane<8>(live8)};
}

template <bool Flush>
[[gnu::always_inline]] inline BankResult stepWeighted16(const BankArrays& bank, int groups, float dx,
                                                        const float* w0, const float* w1, const float* w2)
{
    const BankArrays a = bank; // a local copy: the stores cannot change its pointers
    const F16 d = (F16){} + dx;
    Lanes<16>::I live = {};
    F8 acc0 = {}, acc1 = {}, acc2 = {};
    int g = 0;
    for (; g + 2 <= groups; g += 2)
    {
        const int k = 8 * g;
        F16 y, w;
        stepLanes<16, Flush>(a, k, d, live, y);
        load(w, w0 + k);
        addHalves(acc0, y * w);
        load(w, w1 + k);
        addHalves(acc1, y * w);
        load(w, w2 + k);
        addHalves(acc2, y * w);
    }
    Lanes<8>::I live8 = {};
    if (g < groups)
    {
        const int k = 8 * g;
        const F8 d8 = (F8){} + dx;
        F8 y;
        stepLanes<8, Flush>(a, k, d8, live8, y);
        addProduct(acc0, y, w0 + k);
        addProduct(acc1, y, w1 + k);
        addProduct(acc2, y, w2 + k);
    }
    return {{finish(acc0), finish(acc1), finish(acc2)}, !Flush || anyLane<16>(live) || anyLane<8>(live8)};
}

// ---- The variants ------------------------------------------------------------------------------------

BankResult stepSumSse2(const BankArrays& a, int groups, float dx, bool flush)
{
    return flush ? stepSum4<true>(a, groups, dx) : stepSum4<false>(a, groups, dx);
}
BankResult stepWeightedSse2(const BankArrays& a, int groups, float dx, const float* w0, const float* w1,
                            const float* w2, bool flush)
{
    return flush ? stepWeighted4<true>(a, groups, dx, w0, w1, w2)
                 : stepWeighted4<false>(a, groups, dx, w0, w1, w2);
}

__attribute__((target("avx2"))) BankResult stepSumAvx2(const BankArrays& a, int groups, float dx, bool flush)
{
    return flush ? stepSum8<true>(a, groups, dx) : stepSum8<false>(a, groups, dx);
}
__attribute__((target("avx2"))) BankResult stepWeightedAvx2(const BankArrays& a, int groups, float dx,
                                                            const float* w0, const float* w1, const float* w2,
                                                            bool flush)
{
    return flush ? stepWeighted8<true>(a, groups, dx, w0, w1, w2)
                 : stepWeighted8<false>(a, groups, dx, w0, w1, w2);
}

__attribute__((target("avx512f"))) BankResult stepSumAvx512(const BankArrays& a, int groups, float dx,
                                                            bool flush)
{
    return flush ? stepSum16<true>(a, groups, dx) : stepSum16<false>(a, groups, dx);
}
__attribute__((target("avx512f"))) BankResult stepWeightedAvx512(const BankArrays& a, int groups, float dx,
                                                                 const float* w0, const float* w1,
                                                                 const float* w2, bool flush)
{
    return flush ? stepWeighted16<true>(a, groups, dx, w0, w1, w2)
                 : stepWeighted16<false>(a, groups, dx, w0, w1, w2);
}

const BankKernels kSse2 = {BankIsa::sse2, "sse2", stepSumSse2, stepWeightedSse2};
const BankKernels kAvx2 = {BankIsa::avx2, "avx2", stepSumAvx2, stepWeightedAvx2};
const BankKernels kAvx512 = {BankIsa::avx512, "avx512", stepSumAvx512, stepWeightedAvx512};

const BankKernels& best()
{
    // The checks include the operating system's support for the wider registers.
    if (__builtin_cpu_supports("avx512f")) return kAvx512;
    if (__builtin_cpu_supports("avx2")) return kAvx2;
    return kSse2;
}

std::atomic<const BankKernels*> active{nullptr};
} // namespace

const BankKernels& bankKernels()
{
    const BankKernels* k = active.load(std::memory_order_relaxed);
    if (k == nullptr)
    {
        k = &best();
        active.store(k, std::memory_order_relaxed);
    }
    return *k;
}

const BankKernels* bankKernelsFor(BankIsa isa)
{
    switch (isa)
    {
    case BankIsa::sse2:
        return &kSse2;
    case BankIsa::avx2:
        return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
    case BankIsa::avx512:
        return __builtin_cpu_supports("avx512f") ? &kAvx512 : nullptr;
    }
    return nullptr;
}

bool selectBankKernels(BankIsa isa)
{
    const BankKernels* k = bankKernelsFor(isa);
    if (k == nullptr) return false;
    active.store(k, std::memory_order_relaxed);
    return true;
}

void selectBestBankKernels()
{
    active.store(&best(), std::memory_order_relaxed);
}

} // namespace ostria
