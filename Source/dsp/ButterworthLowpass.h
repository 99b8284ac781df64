#pragma once

#include "FilterSection.h"

#include <array>
#include <cmath>
#include <cstddef>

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

    /** The prototype's pole-pair dampings. */
    static std::array<float, sections> dampings() noexcept
    {
        std::array<float, sections> result {};
        for (std::size_t i = 0; i < sections; ++i)
            result[i] = (float) (2.0 * std::sin ((2.0 * (double) i + 1.0) * 3.141592653589793 / (2.0 * Order)));
        return result;
    }
};
