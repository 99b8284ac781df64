#pragma once

#include "Settle.h"
#include "StereoSample.h"

#include <algorithm>
#include <cmath>

/** Trapezoidal (topology-preserving) state-variable filter sections.

    Method: Zavalishin, "The Art of VA Filter Design", rev. 2.1.2 (2020), ch. 3 (one-pole)
    and ch. 4 (two-pole SVF). Coefficients are computed in double and stored as float;
    per-sample arithmetic runs in single precision, on float or on StereoSample (both
    channels with the same coefficients and separate states). */

/** The output a section delivers. */
enum class FilterType
{
    lowPass = 0,
    highPass,
    bell,
    highShelf
};

/** Coefficient fields shared by every section; the owner writes them outside the sample loop. */
struct SectionCoefficients
{
    /** Highest cutoff, as a fraction of the sample rate, for which g is computed; above
        about half the rate tan() turns infinite or negative and the section unstable. */
    static constexpr double maximumCutoffRatio = 0.49;

    /** Sample rate in Hz. */
    float sampleRate = 0.0f;
    /** tan (π × cutoff / sampleRate), with the cutoff held within 0 … 0.49 × sampleRate. */
    float g = 0.0f;
    /** Cutoff or centre frequency in Hz as requested. */
    float cutoff = 0.0f;
    /** Damping, 1 / Q. */
    float k = 1.41421354f;
    /** Boost or cut of the bell and shelf outputs (factor − 1). */
    float gain = 0.0f;

    /** Sets the sample rate and recomputes g for the stored cutoff. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = (float) newSampleRate;
        updateG();
    }

    /** Sets the cutoff in Hz and recomputes g. */
    void setCutoff (double newCutoff) noexcept
    {
        cutoff = (float) newCutoff;
        updateG();
    }

    /** g from the stored float fields, evaluated in double. */
    void updateG() noexcept
    {
        const auto rate = (double) sampleRate;

        if (! (rate > 0.0))
        {
            g = 0.0f;
            return;
        }

        const auto heldCutoff = std::clamp ((double) cutoff, 0.0, maximumCutoffRatio * rate);
        g = (float) std::tan (3.141592653589793 * heldCutoff / rate);
    }
};

/** The three simultaneous outputs of one two-pole step. */
template <typename T>
struct TwoPoleOutputs
{
    /** High-pass output. */
    T hp;
    /** Band-pass output. */
    T bp;
    /** Low-pass output. */
    T lp;
};

/** One step of the two-pole trapezoidal SVF; advances s1 and s2. The division by the
    damping term is done per sample rather than stored as a reciprocal. */
template <typename T>
inline TwoPoleOutputs<T> twoPoleStep (T x, float g, float k, T& s1, T& s2) noexcept
{
    const T hp = (x - (g + k) * s1 - s2) / (g * (g + k) + 1.0f);
    const T u = g * hp;
    const T bp = s1 + u;
    s1 = bp + u;
    const T w = g * bp;
    const T lp = s2 + w;
    s2 = lp + w;
    return { hp, bp, lp };
}

/** Picks a two-pole section's output; bell = x + gain × k × bp. */
template <FilterType type, typename T>
inline T twoPoleOutput (T x, const TwoPoleOutputs<T>& o, float k, float gain) noexcept
{
    static_assert (type != FilterType::highShelf, "the two-pole section has no shelf output");

    if constexpr (type == FilterType::lowPass)
        return o.lp;
    else if constexpr (type == FilterType::highPass)
        return o.hp;
    else
        return x + gain * k * o.bp;
}

/** Two-pole section (12 dB per octave; Butterworth with k = √2). */
template <typename T, FilterType type>
struct TwoPoleSection : SectionCoefficients
{
    /** First integrator state. */
    T s1 {};
    /** Second integrator state. */
    T s2 {};

    /** Filters one sample. */
    T processed (T x) noexcept
    {
        return twoPoleOutput<type> (x, twoPoleStep (x, g, k, s1, s2), k, gain);
    }

    /** Clears the states. */
    void reset() noexcept { s1 = T {}; s2 = T {}; }
    /** Sets states too small to matter to +0.0; true if the section then rests at zero. */
    bool settle() noexcept { return settleToZero (s1) & settleToZero (s2); }
};

/** One-pole section; only the high shelf is used: unchanged below the corner, × (1 + gain) well above. */
template <typename T, FilterType type>
struct OnePoleSection : SectionCoefficients
{
    static_assert (type == FilterType::highShelf, "the one-pole section delivers the high shelf");

    /** Integrator state. */
    T s1 {};
    /** Not read by the one-pole form; kept so both sections share one field layout. */
    T s2 {};

    /** Filters one sample. */
    T processed (T x) noexcept
    {
        const T lp = (g * x + s1) / (1.0f + g);
        s1 = 2.0f * lp - s1;
        return x + gain * (x - lp);
    }

    /** Clears the state. */
    void reset() noexcept { s1 = T {}; s2 = T {}; }
    /** Sets states too small to matter to +0.0; true if the section then rests at zero. */
    bool settle() noexcept { return settleToZero (s1) & settleToZero (s2); }
};
