#pragma once

#include "FrictionContact.h"
#include "StringWaveguide.h"

#include <cstdint>

#include "SseLanes.h"

namespace ostria
{

// What the bow and the guide hand to the four strings for one sample, one lane per string.
struct QuadDrive
{
    alignas(16) float bowVelocity[strings::kCount] = {}; // signed
    alignas(16) float force[strings::kCount] = {};       // 0 when not bowed
    alignas(16) float guideBlend[strings::kCount] = {};  // 0 = friction law only, 1 = Helmholtz clock only
    alignas(16) float coupling[strings::kCount] = {};    // body coupling kappa
    alignas(16) float slipNoise[strings::kCount] = {};
    alignas(16) float grit[strings::kCount] = {};         // the contacts' grit amount
    alignas(16) float pluck[strings::kCount] = {};        // pluck push entering at contact B
    alignas(16) int32_t guideStick[strings::kCount] = {}; // all bits set = stick
    float bodyFeed = 0.0f;
};

// The four strings, G, D, A, E, stepped side by side, one per SSE lane. Everything a sample reads or
// writes lives here once, laid out in lanes: reflection-filter and friction-contact states, coefficients,
// the read taps and each string's write position. Each string's rings and design inputs are in its
// StringWaveguide record (`string[k]`); design(k) writes its results straight into the lanes.
// step() is the four-lane form; stepLane() is the same arithmetic for one string, operation for operation,
// so both give the same bits (the stick/slip and guide branches become masks in the lanes).
struct StringQuad
{
    static constexpr int kLanes = strings::kCount;
    static constexpr int kLines = StringWaveguide::kLines;

    // The friction contacts at one bow point of the four strings (FrictionContact in lanes): their
    // coefficients and their state.
    struct ContactLanes
    {
        alignas(16) float muStatic[kLanes] = {}, muDynamic[kLanes] = {}, slipRef[kLanes] = {};
        alignas(16) float heatGain[kLanes] = {}, heatHalf[kLanes] = {}, heatDepth[kLanes] = {};
        alignas(16) float fastPole[kLanes] = {}, slowPole[kLanes] = {}, slowShare[kLanes] = {};
        alignas(16) int32_t stuck[kLanes] = {}; // all bits set = stuck
        alignas(16) float slip[kLanes] = {}, heatFast[kLanes] = {}, heatSlow[kLanes] = {};
        alignas(16) float grit[kLanes] = {}, staticLimit[kLanes] = {};
        uint32_t seed[kLanes] = {1, 1, 1, 1};

        // Lane k's values beside their FrictionContact fields (the stuck flag apart: a mask in the lanes).
        template <class Lanes, class Contact, class Op> static void pair(Lanes& l, Contact& c, int k, Op op)
        {
            op(l.muStatic[k], c.muStatic);
            op(l.muDynamic[k], c.muDynamic);
            op(l.slipRef[k], c.slipRef);
            op(l.heatGain[k], c.heatGain);
            op(l.heatHalf[k], c.heatHalf);
            op(l.heatDepth[k], c.heatDepth);
            op(l.fastPole[k], c.fastPole);
            op(l.slowPole[k], c.slowPole);
            op(l.slowShare[k], c.slowShare);
            op(l.slip[k], c.slip);
            op(l.heatFast[k], c.heatFast);
            op(l.heatSlow[k], c.heatSlow);
            op(l.grit[k], c.grit);
            op(l.staticLimit[k], c.staticLimit);
            op(l.seed[k], c.seed);
        }
        void load(int k, const FrictionContact& c)
        {
            stuck[k] = c.stuck ? -1 : 0;
            pair(*this, c, k, [](auto& lane, const auto& v) { lane = v; });
        }
        void store(int k, FrictionContact& c) const
        {
            c.stuck = stuck[k] != 0;
            pair(*this, c, k, [](const auto& lane, auto& v) { v = lane; });
        }
    };

    StringWaveguide string[kLanes];

    // Coefficients.
    alignas(16) float bridgePole[kLanes] = {}, nutPole[kLanes] = {}, torsionPole[kLanes] = {};
    alignas(16) float fingerPole[kLanes] = {}, forceShareA[kLanes] = {1, 1, 1, 1},
                      torsionCoupling[kLanes] = {};
    // The bridge's and the finger's reflection cutoffs (Hz) and poles each string is tuned with; the
    // design raises them for short strings.
    double bridgeCutoff[kLanes] = {}, fingerCutoff[kLanes] = {};
    float bridgeBasePole[kLanes] = {}, fingerBasePole[kLanes] = {};
    alignas(16) float invOnePlusW[kLanes] = {1, 1, 1, 1}, fingerCoupling[kLanes] = {};
    alignas(16) float invOnePlusG[kLanes] = {1, 1, 1, 1};
    ContactLanes contactA, contactB;

    // Delay lines: ring starts, read offsets and Lagrange weights (weight t of line j for lane k at
    // weight[j][t][k]), and each string's last write position. step() moves the four together and reads
    // lane 0's for all: the strings stay in step as long as each sample steps either all four side by side
    // or every string alone (stepLane).
    float* ring[kLines][kLanes] = {};
    uint32_t mask[kLines] = {};
    uint32_t stride[kLines] = {1, 1, 1, 1, 1, 1, 1, 1}; // floats from one sample of a line to the next
    uint32_t offset[kLines][kLanes] = {};
    alignas(16) float weight[kLines][4][kLanes] = {};
    alignas(16) uint32_t position[kLanes] = {};

    // States.
    alignas(16) float bridgeState[kLanes] = {}, nutState[kLanes] = {};
    alignas(16) float torsionBridgeState[kLanes] = {}, torsionFingerState[kLanes] = {};
    alignas(16) float fingerStateB[kLanes] = {}, fingerStateN[kLanes] = {};
    alignas(16) float bridgeWave[kLanes] = {};      // the last value read from DL0
    alignas(16) float torsionVelocity[kLanes] = {}; // at the bow, after contact B
    float balanceState[kLanes] = {};

    // Sizes the lines of all four strings for the engine rate and clears them. Allocates.
    void prepare(double engineRate);
    // Open-string coefficients of string k for open frequency f (Hz), its contacts back at their tuning
    // values, and designString(f, 0).
    void tune(int k, double f) noexcept;
    // Where the bow sits on string k (fraction of the open string from the bridge) and how much of its
    // motion turns the string (torsion coupling); takes effect at the next design.
    void placeBow(int k, float bowPos, float torsionCoupling) noexcept;
    // The open string's sounding frequency (Hz); takes effect at the next design.
    void setOpen(int k, double openHz) noexcept;
    void setForceShareA(int k, float share) noexcept { forceShareA[k] = share; }
    // Delay lengths of string k for sounding frequency f with finger coupling g.
    void design(int k, double f, double g) noexcept;
    // Every ring, filter and contact state at zero; the contacts' grit generators back at their seeds.
    void clear() noexcept;

    // The string's activity: finger-junction state toward the bow, nut filter state and bridge wave.
    float level(int k) const noexcept
    {
        return std::fabs(fingerStateB[k]) + std::fabs(nutState[k]) + std::fabs(bridgeWave[k]);
    }
    // level(k) of the four strings at once, the same sum in each lane.
    void levels(float (&out)[kLanes]) const noexcept
    {
#if defined(__SSE2__)
        _mm_storeu_ps(out, _mm_add_ps(_mm_add_ps(lanes::absV(_mm_load_ps(fingerStateB)),
                                                 lanes::absV(_mm_load_ps(nutState))),
                                      lanes::absV(_mm_load_ps(bridgeWave))));
#else
        for (int k = 0; k < kLanes; ++k)
            out[k] = level(k);
#endif
    }
    bool contactAStuck(int k) const noexcept
    {
        return contactA.stuck[k] != 0;
    }
    // Contact A or B of string k as the scalar friction law sees it.
    FrictionContact contact(int k, bool b) const noexcept;
    // Bridge contribution of string k: optional balance shaping, minus half the body's own feed, scaled
    // per string.
    float bridgeOutput(int k, float x, float kappa, float bodyFeed, bool balanceOn) noexcept
    {
        const StringWaveguide& s = string[k];
        if (balanceOn)
        {
            balanceState[k] = flushTiny(balanceState[k] + (x - balanceState[k]) * (1.0f - s.balancePole));
            x = balanceState[k] + (x - balanceState[k]) * s.balanceGain;
        }
        return (x - 0.5f * kappa * bodyFeed) * s.outScale;
    }

    // atan(x) for x >= 0, within a few units in the last place of a double; the design's phase delays use
    // it in place of the library's atan2.
    static double atanNonNegative(double x) noexcept;

    // One sample of all four strings; out[k] is string k's bridge wave.
    void step(const QuadDrive& d, float (&out)[kLanes]) noexcept;
    // One sample of string k alone, from its lane of the drive: the plain form of what step() computes.
    float stepLane(int k, const QuadDrive& d) noexcept;

  private:
    // The one-string form of the stages of step().
    struct LaneArrivals
    {
        float r[kLines];
        float b, n, t6, t7, tauIn;
    };
    LaneArrivals arriveLane(int k, const QuadDrive& d) noexcept;
    void laneContacts(int k, const QuadDrive& d, const LaneArrivals& a, float& cA, float& cB) noexcept;
    void laneFinger(int k, float r3, float n, float& yB, float& yN) noexcept;

    uint32_t seedA[kLanes] = {1, 1, 1, 1}, seedB[kLanes] = {1, 1, 1, 1}; // the grit generators' seeds
    void setContactDefaults(int k) noexcept;

#if defined(__SSE2__)
    using V = lanes::V;

    // One sample's waves as they arrive at the junctions, after the reflections at bridge, nut and the
    // torsion ends: b at the bow from the bridge side, n at the finger from the nut, the torsion.
    struct Arrivals
    {
        V r0, r1, r2, r3, r4, r5, r6, r7;
        V b, n, t6, t7, tauIn;
    };
    // What the bow's two contacts add to the string, and the torsional velocity after them.
    struct BowContacts
    {
        V cA, cB, torsion;
    };
    [[gnu::always_inline]] Arrivals arrive(const QuadDrive& d, uint32_t p) noexcept;
    [[gnu::always_inline]] BowContacts bowContacts(const QuadDrive& d, const Arrivals& a) noexcept;
    [[gnu::always_inline]] void fingerJunction(V r3, V n, V& yB, V& yN) noexcept;

    // Lines j and j + 1 share a ring, sample by sample side by side, and a read length (so their taps and
    // weights are the same): each string's taps of both are one run of eight floats. The pair's values of
    // tap t for the four strings come out of these runs as [a b a b] halves, then split into a and b.
    [[gnu::always_inline]] static void splitTaps(V lanes01, V lanes23, V& a, V& b) noexcept
    {
        a = _mm_shuffle_ps(lanes01, lanes23, _MM_SHUFFLE(2, 0, 2, 0));
        b = _mm_shuffle_ps(lanes01, lanes23, _MM_SHUFFLE(3, 1, 3, 1));
    }
    V weighted(int j, V t0, V t1, V t2, V t3) const
    {
        return _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(t0, _mm_load_ps(weight[j][0])), _mm_mul_ps(t1, _mm_load_ps(weight[j][1]))),
            _mm_add_ps(_mm_mul_ps(t2, _mm_load_ps(weight[j][2])), _mm_mul_ps(t3, _mm_load_ps(weight[j][3]))));
    }
    const float* pairTaps(int j, int k, uint32_t p) const
    {
        return ring[j][k] + 2 * ((p - offset[j][k]) & mask[j]);
    }

    void readPair(int j, uint32_t p, V& a, V& b) const
    {
        const float *r0 = pairTaps(j, 0, p), *r1 = pairTaps(j, 1, p), *r2 = pairTaps(j, 2, p),
                    *r3 = pairTaps(j, 3, p);
        const __m128d x0 = _mm_castps_pd(_mm_loadu_ps(r0)), y0 = _mm_castps_pd(_mm_loadu_ps(r0 + 4));
        const __m128d x1 = _mm_castps_pd(_mm_loadu_ps(r1)), y1 = _mm_castps_pd(_mm_loadu_ps(r1 + 4));
        const __m128d x2 = _mm_castps_pd(_mm_loadu_ps(r2)), y2 = _mm_castps_pd(_mm_loadu_ps(r2 + 4));
        const __m128d x3 = _mm_castps_pd(_mm_loadu_ps(r3)), y3 = _mm_castps_pd(_mm_loadu_ps(r3 + 4));
        V a0, b0, a1, b1, a2, b2, a3, b3;
        splitTaps(_mm_castpd_ps(_mm_unpacklo_pd(x0, x1)), _mm_castpd_ps(_mm_unpacklo_pd(x2, x3)), a0, b0);
        splitTaps(_mm_castpd_ps(_mm_unpackhi_pd(x0, x1)), _mm_castpd_ps(_mm_unpackhi_pd(x2, x3)), a1, b1);
        splitTaps(_mm_castpd_ps(_mm_unpacklo_pd(y0, y1)), _mm_castpd_ps(_mm_unpacklo_pd(y2, y3)), a2, b2);
        splitTaps(_mm_castpd_ps(_mm_unpackhi_pd(y0, y1)), _mm_castpd_ps(_mm_unpackhi_pd(y2, y3)), a3, b3);
        a = weighted(j, a0, a1, a2, a3);
        b = weighted(j, b0, b1, b2, b3);
    }

    // The short pair reads what was written a sample or two ago, still on its way to the cache: tap by
    // tap, eight bytes at a time as they were stored, so that each load takes its value straight from the
    // store.
    void readNearPair(int j, uint32_t p, V& a, V& b) const
    {
        const float *r0 = pairTaps(j, 0, p), *r1 = pairTaps(j, 1, p), *r2 = pairTaps(j, 2, p),
                    *r3 = pairTaps(j, 3, p);
        V t[2][4];
        for (int i = 0; i < 4; ++i)
        {
            auto at = [i](const float* r) { return reinterpret_cast<const __m64*>(r + 2 * i); };
            const V lanes01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), at(r0)), at(r1));
            const V lanes23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), at(r2)), at(r3));
            splitTaps(lanes01, lanes23, t[0][i], t[1][i]);
        }
        a = weighted(j, t[0][0], t[0][1], t[0][2], t[0][3]);
        b = weighted(j, t[1][0], t[1][1], t[1][2], t[1][3]);
    }

    // Lines j and j + 1 written by all four strings at the new common position p.
    void writePair(int j, uint32_t p, V xa, V xb)
    {
        const V a = lanes::flushV(xa), b = lanes::flushV(xb);
        const V lanes01 = _mm_unpacklo_ps(a, b), lanes23 = _mm_unpackhi_ps(a, b);
        const uint32_t m = mask[j];
        const uint32_t i = p & m;
        float* const* r = ring[j];
        auto put = [&](uint32_t at)
        {
            _mm_storel_pi(reinterpret_cast<__m64*>(r[0] + 2 * at), lanes01);
            _mm_storeh_pi(reinterpret_cast<__m64*>(r[1] + 2 * at), lanes01);
            _mm_storel_pi(reinterpret_cast<__m64*>(r[2] + 2 * at), lanes23);
            _mm_storeh_pi(reinterpret_cast<__m64*>(r[3] + 2 * at), lanes23);
        };
        put(i);
        if (i < DelayLine::kGuard) put(i + m + 1);
    }

    // Line j read by all four strings: (t0 w0 + t1 w1) + (t2 w2 + t3 w3) per lane, as DelayLine::read.
    V read(int j, uint32_t p) const
    {
        const uint32_t m = mask[j];
        V t0 = _mm_loadu_ps(ring[j][0] + ((p - offset[j][0]) & m));
        V t1 = _mm_loadu_ps(ring[j][1] + ((p - offset[j][1]) & m));
        V t2 = _mm_loadu_ps(ring[j][2] + ((p - offset[j][2]) & m));
        V t3 = _mm_loadu_ps(ring[j][3] + ((p - offset[j][3]) & m));
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        return weighted(j, t0, t1, t2, t3);
    }

    // Line j written by all four strings at the new common position p, as DelayLine::write. The rings of
    // one line are the same size for every string, so one index and one guard test serve all four.
    void write(int j, uint32_t p, V x)
    {
        using Fv = float __attribute__((vector_size(16)));
        const Fv v = Fv(lanes::flushV(x));
        const uint32_t m = mask[j];
        const uint32_t i = p & m;
        float* const* r = ring[j];
        r[0][i] = v[0];
        r[1][i] = v[1];
        r[2][i] = v[2];
        r[3][i] = v[3];
        if (i < DelayLine::kGuard)
        {
            const uint32_t g = i + m + 1;
            r[0][g] = v[0];
            r[1][g] = v[1];
            r[2][g] = v[2];
            r[3][g] = v[3];
        }
    }

    // The contacts' new state, in the lanes of `call`: stuck flags, slip, the temperatures after this
    // sample's heating power, and the static limit.
    [[gnu::always_inline]] static void keep(ContactLanes& st, V call, V stuck, V slip, V power,
                                            V limit) noexcept
    {
        const V one = _mm_set1_ps(1.0f), thousand = _mm_set1_ps(1000.0f);
        const V fastPole = _mm_load_ps(st.fastPole), slowPole = _mm_load_ps(st.slowPole);
        const V slowShare = _mm_load_ps(st.slowShare);
        const V heatFast = _mm_load_ps(st.heatFast), heatSlow = _mm_load_ps(st.heatSlow);
        const V hf = lanes::flushV(_mm_add_ps(
            _mm_mul_ps(heatFast, fastPole),
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(power, _mm_sub_ps(one, slowShare)), _mm_sub_ps(one, fastPole)),
                       thousand)));
        const V hs = lanes::flushV(_mm_add_ps(
            _mm_mul_ps(heatSlow, slowPole),
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(power, slowShare), _mm_sub_ps(one, slowPole)), thousand)));
        lanes::storeMask(st.stuck, lanes::sel(call, stuck, lanes::loadMask(st.stuck)));
        _mm_store_ps(st.slip, lanes::sel(call, slip, _mm_load_ps(st.slip)));
        _mm_store_ps(st.heatFast, lanes::sel(call, hf, heatFast));
        _mm_store_ps(st.heatSlow, lanes::sel(call, hs, heatSlow));
        _mm_store_ps(st.staticLimit, lanes::sel(call, limit, _mm_load_ps(st.staticLimit)));
    }

    // One contact per lane, as FrictionContact::friction; lanes outside `call` keep their state. Returns
    // the velocity the contacts add and sets `captured` to the lanes that stuck this sample.
    [[gnu::always_inline]] static V friction(ContactLanes& st, V vb, V vs, V f, V gritAmount, V call,
                                             V& captured)
    {
        const V one = _mm_set1_ps(1.0f);
        const V zero = _mm_setzero_ps();
        const V muS = _mm_load_ps(st.muStatic), muD = _mm_load_ps(st.muDynamic);
        const V slipRef = _mm_load_ps(st.slipRef);
        const V stuck = lanes::loadMask(st.stuck), slip = _mm_load_ps(st.slip);
        const V heatFast = _mm_load_ps(st.heatFast), heatSlow = _mm_load_ps(st.heatSlow);

        const V temp = _mm_add_ps(heatFast, heatSlow);
        const V soft = _mm_add_ps(
            muD, _mm_mul_ps(_mm_sub_ps(muS, muD),
                            _mm_sub_ps(one, _mm_div_ps(_mm_mul_ps(_mm_load_ps(st.heatDepth), temp),
                                                       _mm_add_ps(temp, _mm_load_ps(st.heatHalf))))));
        const V mus = lanes::sel(_mm_cmpeq_ps(temp, zero), muS, soft);
        const V dMu = _mm_sub_ps(mus, muD);
        const V limit =
            _mm_max_ps(_mm_mul_ps(_mm_add_ps(one, _mm_mul_ps(gritAmount, _mm_load_ps(st.grit))), mus), muD);

        const V dv = _mm_sub_ps(vb, vs);
        const V adv = lanes::absV(dv);
        if (_mm_movemask_ps(_mm_cmple_ps(f, zero)) == 0xF)
        {
            // No lane is pressed (contact B while the bow force sits at A): every contact slides freely,
            // adds nothing and cools.
            keep(st, call, zero, adv, zero, limit);
            captured = zero;
            return zero;
        }

        const V noForce = _mm_cmple_ps(f, _mm_set1_ps(1e-6f));
        const V holds = _mm_andnot_ps(noForce, _mm_and_ps(stuck, _mm_cmple_ps(adv, _mm_mul_ps(limit, f))));
        const V solve = _mm_andnot_ps(_mm_or_ps(noForce, holds), lanes::allOnes());

        // Slip speed on the hyperbolic curve.
        const V fmd = _mm_mul_ps(f, muD);
        const V b = _mm_sub_ps(_mm_add_ps(fmd, slipRef), adv);
        const V c =
            _mm_add_ps(_mm_mul_ps(slipRef, _mm_sub_ps(fmd, adv)), _mm_mul_ps(_mm_mul_ps(f, dMu), slipRef));
        const V disc = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(_mm_set1_ps(4.0f), c));
        const V root = _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(_mm_sqrt_ps(_mm_max_ps(disc, zero)), b));
        const V s = lanes::sel(_mm_cmpge_ps(disc, zero), root, _mm_set1_ps(-1.0f));
        const V positive = _mm_cmpgt_ps(s, zero);
        const V capture = _mm_andnot_ps(positive, solve);
        const V slips = _mm_and_ps(positive, solve);

        const V slipped = lanes::sel(_mm_cmpgt_ps(dv, zero), _mm_sub_ps(dv, s), _mm_add_ps(dv, s));
        const V result = lanes::sel(slips, slipped, _mm_andnot_ps(noForce, dv));

        // Rosin heating, from the slip without force too when the force is not exactly zero.
        const V sl = lanes::sel(noForce, adv, s);
        const V pw = _mm_mul_ps(
            _mm_mul_ps(
                _mm_mul_ps(_mm_add_ps(muD, _mm_div_ps(_mm_mul_ps(dMu, slipRef), _mm_add_ps(slipRef, sl))), f),
                _mm_load_ps(st.heatGain)),
            sl);
        const V power = _mm_and_ps(_mm_or_ps(slips, _mm_and_ps(noForce, _mm_cmpgt_ps(f, zero))), pw);
        const V newSlip = lanes::sel(noForce, adv, lanes::sel(holds, slip, _mm_and_ps(slips, s)));
        keep(st, call, _mm_or_ps(holds, capture), newSlip, power, limit);
        captured = _mm_and_ps(call, capture);
        return result;
    }

    // The grit redraw of FrictionContact::friction at a capture, in the lanes that captured: one xorshift
    // step of their seeds and (x >> 8) * 2^-23 - 1 (exact in a float, as gritFrom).
    static void redrawGrit(ContactLanes& st, V captured)
    {
        if (_mm_movemask_ps(captured) == 0) return;
        const __m128i seed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st.seed));
        __m128i x = _mm_xor_si128(seed, _mm_slli_epi32(seed, 13));
        x = _mm_xor_si128(x, _mm_srli_epi32(x, 17));
        x = _mm_xor_si128(x, _mm_slli_epi32(x, 5));
        const V grit =
            _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(x, 8)), _mm_set1_ps(1.0f / 8388608.0f)),
                       _mm_set1_ps(1.0f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(st.seed),
                         _mm_castps_si128(lanes::sel(captured, _mm_castsi128_ps(x), _mm_castsi128_ps(seed))));
        _mm_store_ps(st.grit, lanes::sel(captured, grit, _mm_load_ps(st.grit)));
    }
#endif
};

} // namespace ostria

#include "StringQuadStep.h"
