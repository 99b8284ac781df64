#pragma once

#include "FilterSection.h"

#include <array>
#include <cstddef>

/** Cascade of Order / 2 identical two-pole trapezoidal sections that share one set of
    coefficients and keep their own states; each section passes its `type` output to the
    next. Eight Butterworth-damped low-pass sections (Order 16) are 24.08 dB down at the
    cutoff and approach 96 dB per octave above it.

    Method: Zavalishin, "The Art of VA Filter Design", rev. 2.1.2 (2020), ch. 4.

    `reserved` has no defined meaning yet and must be false. */
template <typename T, int Order, FilterType type, bool reserved>
struct SVF : SectionCoefficients
{
    static_assert (Order > 0 && Order % 2 == 0, "the cascade is built of two-pole sections");
    static_assert (! reserved, "the flag has no meaning yet");

    /** Number of two-pole sections. */
    static constexpr std::size_t sections = (std::size_t) Order / 2;

    /** First integrator state of each section. */
    std::array<T, sections> s1 {};
    /** Second integrator state of each section. */
    std::array<T, sections> s2 {};

    /** Filters one sample through every section in order. */
    T processed (T x) noexcept
    {
        for (std::size_t i = 0; i < sections; ++i)
            x = twoPoleOutput<type> (x, twoPoleStep (x, g, k, s1[i], s2[i]), k, gain);

        return x;
    }

    /** Clears every state. */
    void reset() noexcept
    {
        s1.fill (T {});
        s2.fill (T {});
    }
};
