/*
 * Each sample reads every delay line of the four strings at the shared position p and passes the
 * waves through the one-pole reflection filters. The bow's contact A then acts, and its torsional
 * output sets the velocity that contact B sees. The finger junction reflects between the bow side
 * and the nut, and every line is written at p + 1. The filter, contact and finger states persist
 * across calls and are overwritten in lanes each sample. Without SSE2, step() runs stepLane() on
 * each string in turn.
 */
#pragma once

// The four-lane step of StringQuad, stage by stage: the waves arrive through the reflection filters, the
// bow's two contacts act, the finger junction reflects, and the lines are written.
#include "StringQuad.h"

namespace ostria
{

#if defined(__SSE2__)
inline StringQuad::Arrivals StringQuad::arrive(const QuadDrive& d, uint32_t p) noexcept
{
    using L = StringWaveguide;
    Arrivals a;
    // All reads use position p, and this sample's writes go to p + 1, so every arrival is a value
    // written in an earlier step.
    a.r0 = read(L::kBowBridge, p);
    readNearPair(L::kAtoB, p, a.r1, a.r2);
    readPair(L::kBtoFinger, p, a.r3, a.r4);
    a.r5 = read(L::kNut, p);
    a.r6 = read(L::kTorsionBridge, p);
    a.r7 = read(L::kTorsionFinger, p);

    // One-pole smoothing, state = x + (state - x) * pole: pole 0.5, old state 0, x 1 gives 0.5.
    // The new states are stored before the contacts run.
    const V bState = lanes::flushV(
        _mm_add_ps(a.r0, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(bridgeState), a.r0), _mm_load_ps(bridgePole))));
    const V nState = lanes::flushV(
        _mm_add_ps(a.r5, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(nutState), a.r5), _mm_load_ps(nutPole))));
    const V tPole = _mm_load_ps(torsionPole);
    const V tbState =
        lanes::flushV(_mm_add_ps(a.r6, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(torsionBridgeState), a.r6), tPole)));
    const V tfState =
        lanes::flushV(_mm_add_ps(a.r7, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(torsionFingerState), a.r7), tPole)));
    _mm_store_ps(bridgeState, bState);
    _mm_store_ps(nutState, nState);
    _mm_store_ps(torsionBridgeState, tbState);
    _mm_store_ps(torsionFingerState, tfState);

    // The bridge reflection inverts with loss 0.998 and adds the body feed: coupling 0.1, bodyFeed
    // 2, bState 1 gives 0.2 - 0.998 = -0.798.
    a.b = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(d.coupling), _mm_set1_ps(d.bodyFeed)),
                     _mm_mul_ps(_mm_set1_ps(0.998f), bState));
    a.n = _mm_mul_ps(_mm_set1_ps(0.998f), nState);
    a.t6 = _mm_mul_ps(_mm_set1_ps(0.7f), tbState);
    a.t7 = _mm_mul_ps(_mm_set1_ps(0.7f), tfState);
    // Both torsion ends reflect at 0.7, and their sum enters the bow inverted.
    a.tauIn = _mm_sub_ps(lanes::negV(a.t6), a.t7);
    return a;
}

inline StringQuad::BowContacts StringQuad::bowContacts(const QuadDrive& d, const Arrivals& a) noexcept
{
    const V zero = _mm_setzero_ps();
    const V one = _mm_set1_ps(1.0f);
    const V vb = _mm_load_ps(d.bowVelocity);
    const V force = _mm_load_ps(d.force);
    const V blend = _mm_load_ps(d.guideBlend);
    const V stick = lanes::loadMask(d.guideStick);
    const V slipNoise = _mm_load_ps(d.slipNoise);
    const V grit = _mm_load_ps(d.grit);
    const V forced = _mm_cmpgt_ps(force, _mm_set1_ps(1e-6f));

    // Contact A, where the bow force acts; the Helmholtz guide blends in or takes over.
    const V w = _mm_load_ps(torsionCoupling);
    const V inv1w = _mm_load_ps(invOnePlusW);
    const V vA = _mm_add_ps(_mm_add_ps(a.r2, a.b), a.tauIn);
    // force 1, forceShareA 0.6, w 0.25 gives forceA 0.75.
    const V forceA = _mm_mul_ps(_mm_mul_ps(force, _mm_load_ps(forceShareA)), _mm_add_ps(one, w));
    // frictionOnly overrides guideOnly. Between the two, c.cA = fr + blend * (guided - fr), so
    // blend 0.25, fr 0.4 and guided 0.8 give 0.5.
    const V frictionOnly = _mm_or_ps(_mm_cmple_ps(blend, zero), _mm_cmple_ps(forceA, _mm_set1_ps(1e-6f)));
    const V guideOnly = _mm_andnot_ps(frictionOnly, _mm_cmpge_ps(blend, one));
    const V dvA = _mm_sub_ps(vb, vA);
    const V lim = _mm_mul_ps(forceA, _mm_load_ps(contactA.muDynamic));
    // When the guide says stick, the whole velocity difference passes; otherwise it is clamped to
    // ±forceA * muDynamic.
    const V guided = lanes::sel(stick, dvA, _mm_min_ps(lim, _mm_max_ps(lanes::negV(lim), dvA)));

    V capturedA, capturedB;
    const V fr =
        friction(contactA, vb, vA, forceA, grit, _mm_andnot_ps(guideOnly, lanes::allOnes()), capturedA);
    BowContacts c;
    c.cA =
        lanes::sel(frictionOnly, fr,
                   lanes::sel(guideOnly, guided, _mm_add_ps(fr, _mm_mul_ps(blend, _mm_sub_ps(guided, fr)))));
    const V stuckA = lanes::sel(guideOnly, stick, lanes::loadMask(contactA.stuck));
    const V slipA = lanes::sel(guideOnly, _mm_andnot_ps(stick, lanes::absV(dvA)), _mm_load_ps(contactA.slip));
    lanes::storeMask(contactA.stuck, stuckA);
    _mm_store_ps(contactA.slip, slipA);
    c.cA = lanes::sel(_mm_andnot_ps(stuckA, forced), _mm_add_ps(c.cA, _mm_mul_ps(slipA, slipNoise)), c.cA);
    // The torsion after contact A feeds contact B's velocity, so A must be solved first.
    const V tauA = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(w, c.cA), inv1w), a.tauIn);

    // Contact B, one bow-width further along.
    const V vB = _mm_add_ps(_mm_add_ps(a.r1, a.r4), tauA);
    // With forceShareA at 1, B gets no force, and friction() takes its early return, so it adds
    // nothing and cools.
    const V forceB = _mm_mul_ps(force, _mm_sub_ps(one, _mm_load_ps(forceShareA)));
    c.cB = friction(contactB, vb, vB, forceB, grit, lanes::allOnes(), capturedB);
    c.cB = lanes::sel(_mm_andnot_ps(lanes::loadMask(contactB.stuck), forced),
                      _mm_add_ps(c.cB, _mm_mul_ps(_mm_load_ps(contactB.slip), slipNoise)), c.cB);
    const V pluck = _mm_load_ps(d.pluck);
    c.cB = lanes::sel(_mm_cmpneq_ps(pluck, zero), _mm_add_ps(c.cB, pluck), c.cB);
    c.torsion = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(w, c.cB), inv1w), tauA);
    // Grit is redrawn only after both contacts have run, so this sample's static limits use the
    // previous grit.
    redrawGrit(contactA, capturedA);
    redrawGrit(contactB, capturedB);
    return c;
}

inline void StringQuad::fingerJunction(V r3, V n, V& yB, V& yN) noexcept
{
    // g = 0 is transparent, a large g reflects nearly everything.
    const V g = _mm_load_ps(fingerCoupling);
    const V invG = _mm_load_ps(invOnePlusG);
    // With g 0 and invOnePlusG at its initial 1, yB0 = -n and yN0 = r3.
    const V yB0 = _mm_mul_ps(_mm_sub_ps(lanes::negV(n), _mm_mul_ps(g, r3)), invG);
    const V yN0 = _mm_mul_ps(_mm_add_ps(r3, _mm_mul_ps(g, n)), invG);
    const V fPole = _mm_load_ps(fingerPole);
    // Only lanes with g > 0 are filtered and damped by 0.997. Open lanes pass yB0 and yN0
    // unchanged but still store them as state.
    const V fingered = _mm_cmpgt_ps(g, _mm_setzero_ps());
    const V fB = lanes::flushV(lanes::sel(
        fingered, _mm_add_ps(yB0, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(fingerStateB), yB0), fPole)), yB0));
    const V fN = lanes::flushV(lanes::sel(
        fingered, _mm_add_ps(yN0, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(fingerStateN), yN0), fPole)), yN0));
    _mm_store_ps(fingerStateB, fB);
    _mm_store_ps(fingerStateN, fN);
    yB = lanes::sel(fingered, _mm_mul_ps(_mm_set1_ps(0.997f), fB), yB0);
    yN = lanes::sel(fingered, _mm_mul_ps(_mm_set1_ps(0.997f), fN), yN0);
}
#endif

[[gnu::always_inline]] inline void StringQuad::step(const QuadDrive& d, float (&out)[kLanes]) noexcept
{
#if defined(__SSE2__)
    using L = StringWaveguide;
    // The four strings move their write position together (see position).
    const uint32_t p = position[0];
    const Arrivals a = arrive(d, p);
    const BowContacts c = bowContacts(d, a);
    V yB, yN;
    fingerJunction(a.r3, a.n, yB, yN);

    const uint32_t q = p + 1;
    // All four positions are set to q, so the next step reads from where this one writes.
    _mm_store_si128(reinterpret_cast<__m128i*>(position), _mm_set1_epi32(int32_t(q)));
    const V inv1w = _mm_load_ps(invOnePlusW);
    const V cAw = _mm_mul_ps(c.cA, inv1w), cBw = _mm_mul_ps(c.cB, inv1w);
    // tauC is the torsion the contacts add. Each torsion line gets it minus the wave that arrived
    // from the opposite end.
    const V tauC = _mm_sub_ps(c.torsion, a.tauIn);
    // Each line is fed by the wave that reached its junction from the other side, plus that
    // junction's contact output.
    write(L::kBowBridge, q, _mm_add_ps(a.r2, cAw));
    writePair(L::kAtoB, q, _mm_add_ps(a.b, cAw), _mm_add_ps(a.r4, cBw));
    writePair(L::kBtoFinger, q, _mm_add_ps(a.r1, cBw), yB);
    write(L::kNut, q, yN);
    write(L::kTorsionBridge, q, _mm_sub_ps(tauC, a.t7));
    write(L::kTorsionFinger, q, _mm_sub_ps(tauC, a.t6));

    // bridgeWave keeps the raw bridge arrival for level(), and the same value is returned in out.
    _mm_store_ps(bridgeWave, a.r0);
    _mm_store_ps(torsionVelocity, c.torsion);
    _mm_storeu_ps(out, a.r0);
#else
    for (int k = 0; k < kLanes; ++k)
        out[k] = stepLane(k, d);
#endif
}

} // namespace ostria
