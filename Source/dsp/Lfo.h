#pragma once

#include "Glide.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace wave
{

/** The oscillator's five waveforms: sine, triangle, soft square, ramp and a silent top
    end that the cross-fade uses when the shape is exactly 1. Each peaks at about ±1. The
    transcendental functions run in double on float inputs; each shape is rounded to float. */
struct Oscillator
{
    /** Number of waveforms a shape index can point at. */
    static constexpr std::size_t count = 5;

    /** Waveform `index` (0 … 4) at phase p (−0.5 … 0.5). */
    static float waveform (std::size_t index, float p) noexcept
    {
        constexpr double twoPi = 6.28318530718;

        switch (index)
        {
            case 0:  return sine (twoPi * p);
            case 1:  return triangle (sine (twoPi * p));
            case 2:  return softSquare (sine (twoPi * p));
            case 3:  return (float) (-1.36209732344 * softSquare (sine (twoPi * 0.5 * p))
                                                    * triangle (sine (twoPi * 0.25 * (2.0 * p - 1.0))));
            default: return 0.0f;
        }
    }

private:
    static float sine (double angle) noexcept { return (float) std::sin (angle); }

    // 1.09903011693 undoes the 0.99 that keeps acos away from its infinite slope at ±1.
    static float triangle (float sine) noexcept { return (float) ((std::acos (0.99 * sine) * -0.636619772368 + 1.0) * 1.09903011693); }

    // 0.679750654866 is 1 / atan (10).
    static float softSquare (float sine) noexcept { return (float) (std::atan (10.0 * sine) * 0.679750654866); }
};

/** A low-frequency oscillator with a morphing waveform and glided depth and shape.

    Method: phase accumulator in −0.5 … 0.5 with a linear cross-fade between neighbouring
    waveforms; one-pole glides (0.01 per sample) on depth and shape. */
template <typename Waveforms>
struct Lfo
{
    /** Sample rate in Hz. */
    float sampleRate = 0.0f;
    /** Rate in Hz. */
    float frequency = 0.0f;
    /** Position in the cycle, −0.5 … 0.5. */
    float phase = 0.0f;
    /** Glided waveform selector, 0 (sine) … 1 (ramp). */
    float shape = 0.0f;
    /** Target of `shape`. */
    float shapeTarget = 0.0f;
    /** Glided output amplitude, in the caller's unit. */
    float depth = 0.0f;
    /** Target of `depth`. */
    float depthTarget = 0.0f;

    /** Returns the next value and advances the phase by one sample. */
    double processed() noexcept
    {
        glide (depth, depthTarget);
        glide (shape, shapeTarget);

        const float p = phase;

        // A shape outside 0 … 1 would index past the waveforms; hold it at the ends.
        const double s = std::clamp ((double) shape * 3.0, 0.0, (double) (Waveforms::count - 2));
        // s − floor (s) is exact here (s ≥ 0, and floor (s) ≥ s / 2 once s ≥ 1): it is fmod (s, 1).
        const double whole = std::floor (s);
        const auto i = (std::size_t) whole;
        const double f = s - whole;

        // Only the two waveforms being cross-faded are evaluated, and only one when the
        // shape sits on a waveform: w[i] + (w[i + 1] − w[i]) × 0 is w[i].
        const double current = Waveforms::waveform (i, p);
        const double blended = f == 0.0 ? current : current + ((double) Waveforms::waveform (i + 1, p) - current) * f;
        const double value = blended * (double) depth;

        step();
        return value;
    }

    /** Advances `count` samples as processed() would, without working out the values. */
    void advance (std::size_t count) noexcept
    {
        const bool gliding = ! glideRests (depth, depthTarget) || ! glideRests (shape, shapeTarget);
        for (std::size_t n = 0; n < count; ++n)
        {
            if (gliding)
            {
                glide (depth, depthTarget);
                glide (shape, shapeTarget);
            }
            step();
        }
    }

private:
    /** Moves the phase on by one sample. */
    void step() noexcept
    {
        phase = frequency / sampleRate + phase;
        if (phase > 0.5f)
            phase -= 1.0f;
    }
};

} // namespace wave
