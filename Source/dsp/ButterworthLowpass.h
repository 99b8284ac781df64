#pragma once

#include "FilterSection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

/** Order-N Butterworth low-pass as a cascade of two-pole trapezoidal sections, each with
    the damping of one of the prototype's pole pairs: maximally flat below the cutoff
    (−3 dB there) and falling at 6 × N dB per octave above it. Used where a rate change
    needs a flat pass band and a steep guard band (decimation and reconstruction).

    Method: Butterworth pole pairs, k_i = 2 sin ((2i − 1) π / 2N), i = 1 … N/2, on
    Zavalishin's trapezoidal SVF ("The Art of VA Filter Design", rev. 2.1.2, ch. 4). */
template <typename T, int Order>
struct ButterworthLowpass
{
    static_assert (Order > 0 && Order % 2 == 0, "the cascade is built of two-pole sections");

    /** Number of two-pole sections. */
    static constexpr std::size_t sections = (std::size_t) Order / 2;

    /** Sample rate in Hz. */
    float sampleRate = 0.0f;
    /** tan (π × cutoff / sampleRate), with the cutoff held within 0 … 0.49 × sampleRate. */
    float g = 0.0f;
    /** Cutoff (−3 dB) in Hz as requested. */
    float cutoff = 0.0f;
    /** Damping of each section, from the most resonant pole pair to the least. */
    std::array<float, sections> k = dampings();
    /** First integrator state of each section. */
    std::array<T, sections> s1 {};
    /** Second integrator state of each section. */
    std::array<T, sections> s2 {};

    /** Sets the sample rate and cutoff and recomputes g; the states are kept. */
    void prepare (double newSampleRate, double newCutoff) noexcept
    {
        SectionCoefficients coefficients;
        coefficients.cutoff = (float) newCutoff;
        coefficients.prepare (newSampleRate);
        sampleRate = coefficients.sampleRate;
        cutoff = coefficients.cutoff;
        g = coefficients.g;
    }

    /** Filters one sample through every section in order. */
    T processed (T x) noexcept
    {
#if defined(__SSE2__)
        // Both channels in one register: the same operations lane by lane, so the same
        // values, for half the instructions and divisions.
        if constexpr (std::is_same_v<T, StereoSample>)
            return processedInPairs (x);
#endif
        for (std::size_t i = 0; i < sections; ++i)
            x = twoPoleStep (x, g, k[i], s1[i], s2[i]).lp;
        return x;
    }

    /** Filters `count` samples in place, each exactly as processed() would in turn. */
    void processAll (T* samples, int count) noexcept
    {
#if defined(__SSE2__)
        if constexpr (std::is_same_v<T, StereoSample> && sections % 2 == 0)
        {
            processAllAsWavefront (samples, count);
            return;
        }
#endif
        for (int n = 0; n < count; ++n)
            samples[n] = processed (samples[n]);
    }

    /** Clears every state. */
    void reset() noexcept
    {
        s1.fill (T {});
        s2.fill (T {});
    }

    /** Sets states too small to matter to +0.0; true if the cascade then rests at zero. */
    bool settle() noexcept
    {
        bool rests = true;
        for (auto& state : s1)
            rests &= settleToZero (state);
        for (auto& state : s2)
            rests &= settleToZero (state);
        return rests;
    }

#if defined(__SSE2__)
    /** twoPoleStep on both channels of every section at once, in its order of operations. */
    StereoSample processedInPairs (StereoSample x) noexcept
    {
        auto load = [] (const StereoSample& s) { return _mm_setr_ps (s.left, s.right, 0.0f, 0.0f); };
        auto store = [] (__m128 v, StereoSample& s)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, v);
            s = { lanes[0], lanes[1] };
        };

        __m128 v = load (x);
        const __m128 gv = _mm_set1_ps (g);
        for (std::size_t i = 0; i < sections; ++i)
        {
            const float gk = g + k[i];
            __m128 newA, newB;
            v = sectionStep (v, gv, _mm_set1_ps (gk), _mm_set1_ps (g * gk + 1.0f), load (s1[i]), load (s2[i]), newA, newB);
            store (newA, s1[i]);
            store (newB, s2[i]);
        }
        StereoSample y;
        store (v, y);
        return y;
    }

    /** twoPoleStep's low-pass output lane by lane, in its order of operations, from states a
        and b; the advanced states go to newA and newB. */
    static __m128 sectionStep (__m128 v, __m128 gv, __m128 gk, __m128 denominator, __m128 a, __m128 b,
                               __m128& newA, __m128& newB) noexcept
    {
        const __m128 hp = _mm_div_ps (_mm_sub_ps (_mm_sub_ps (v, _mm_mul_ps (gk, a)), b), denominator);
        const __m128 u = _mm_mul_ps (gv, hp);
        const __m128 bp = _mm_add_ps (a, u);
        newA = _mm_add_ps (bp, u);
        const __m128 w = _mm_mul_ps (gv, bp);
        const __m128 lp = _mm_add_ps (b, w);
        newB = _mm_add_ps (lp, w);
        return lp;
    }

    /** processAll with every section at work at once: register r holds sections 2r and 2r + 1
        (both channels each), and at step t section i takes sample t − i from section i − 1's
        previous step. The recurrence of one section, not the whole cascade's chain, then
        sets the pace. Each lane does exactly twoPoleStep's operations; a section whose
        sample lies outside the block computes but keeps its state. */
    void processAllAsWavefront (StereoSample* samples, int count) noexcept
    {
        constexpr std::size_t registers = sections / 2;
        constexpr int lastSection = (int) sections - 1;
        if (count <= 0)
            return;

        const __m128 gv = _mm_set1_ps (g);
        __m128 gk[registers], denominator[registers], a[registers], b[registers], y[registers];
        __m128i laneSection[registers];
        for (std::size_t r = 0; r < registers; ++r)
        {
            const auto lo = 2 * r, hi = lo + 1;
            const float gkLo = g + k[lo], gkHi = g + k[hi];
            gk[r] = _mm_setr_ps (gkLo, gkLo, gkHi, gkHi);
            denominator[r] = _mm_setr_ps (g * gkLo + 1.0f, g * gkLo + 1.0f, g * gkHi + 1.0f, g * gkHi + 1.0f);
            a[r] = _mm_setr_ps (s1[lo].left, s1[lo].right, s1[hi].left, s1[hi].right);
            b[r] = _mm_setr_ps (s2[lo].left, s2[lo].right, s2[hi].left, s2[hi].right);
            y[r] = _mm_setzero_ps();
            laneSection[r] = _mm_setr_epi32 ((int) lo, (int) lo, (int) hi, (int) hi);
        }

        auto step = [&] (int t, bool everyLaneInBlock)
        {
            // Inputs first, from the previous step's outputs: lanes 0–1 from the section
            // below (the new sample for section 0), lanes 2–3 from this register's own lower one.
            __m128 v[registers];
            const int in = t < count ? t : count - 1;
            v[0] = _mm_shuffle_ps (_mm_setr_ps (0.0f, 0.0f, samples[in].left, samples[in].right), y[0], _MM_SHUFFLE (1, 0, 3, 2));
            for (std::size_t r = 1; r < registers; ++r)
                v[r] = _mm_shuffle_ps (y[r - 1], y[r], _MM_SHUFFLE (1, 0, 3, 2));

            for (std::size_t r = 0; r < registers; ++r)
            {
                __m128 newA, newB;
                y[r] = sectionStep (v[r], gv, gk[r], denominator[r], a[r], b[r], newA, newB);

                if (everyLaneInBlock)
                {
                    a[r] = newA;
                    b[r] = newB;
                }
                else
                {
                    const __m128i sample = _mm_sub_epi32 (_mm_set1_epi32 (t), laneSection[r]);
                    const __m128 inBlock = _mm_castsi128_ps (_mm_and_si128 (_mm_cmpgt_epi32 (sample, _mm_set1_epi32 (-1)),
                                                                            _mm_cmpgt_epi32 (_mm_set1_epi32 (count), sample)));
                    a[r] = _mm_or_ps (_mm_and_ps (inBlock, newA), _mm_andnot_ps (inBlock, a[r]));
                    b[r] = _mm_or_ps (_mm_and_ps (inBlock, newB), _mm_andnot_ps (inBlock, b[r]));
                }
            }

            if (t >= lastSection)
            {
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, y[registers - 1]);
                samples[t - lastSection] = { lanes[2], lanes[3] };
            }
        };

        const int steps = count + lastSection;
        int t = 0;
        for (; t < std::min (lastSection, steps); ++t)
            step (t, false);
        for (; t < count; ++t)
            step (t, true);
        for (; t < steps; ++t)
            step (t, false);

        for (std::size_t r = 0; r < registers; ++r)
        {
            alignas (16) float lanesA[4], lanesB[4];
            _mm_store_ps (lanesA, a[r]);
            _mm_store_ps (lanesB, b[r]);
            s1[2 * r] = { lanesA[0], lanesA[1] };
            s1[2 * r + 1] = { lanesA[2], lanesA[3] };
            s2[2 * r] = { lanesB[0], lanesB[1] };
            s2[2 * r + 1] = { lanesB[2], lanesB[3] };
        }
    }
#endif

    /** The prototype's pole-pair dampings. */
    static std::array<float, sections> dampings() noexcept
    {
        std::array<float, sections> result {};
        for (std::size_t i = 0; i < sections; ++i)
            result[i] = (float) (2.0 * std::sin ((2.0 * (double) i + 1.0) * 3.141592653589793 / (2.0 * Order)));
        return result;
    }
};
