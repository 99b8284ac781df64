#pragma once

#include "FilterSection.h"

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

    /** Clears every state. */
    void reset() noexcept
    {
        s1.fill (T {});
        s2.fill (T {});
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
            const __m128 a = load (s1[i]), b = load (s2[i]);
            const __m128 hp = _mm_div_ps (_mm_sub_ps (_mm_sub_ps (v, _mm_mul_ps (_mm_set1_ps (gk), a)), b), _mm_set1_ps (g * gk + 1.0f));
            const __m128 u = _mm_mul_ps (gv, hp);
            const __m128 bp = _mm_add_ps (a, u);
            store (_mm_add_ps (bp, u), s1[i]);
            const __m128 w = _mm_mul_ps (gv, bp);
            v = _mm_add_ps (b, w);
            store (_mm_add_ps (v, w), s2[i]);
        }
        StereoSample y;
        store (v, y);
        return y;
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
