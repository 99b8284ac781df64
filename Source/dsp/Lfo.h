#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace wave
{

/** The oscillator's five waveforms at one phase: sine, triangle, soft square, ramp and a
    silent top end that the cross-fade uses when the shape is exactly 1. Each peaks at
    about ±1. The transcendental functions run in double on float inputs; each shape is
    rounded to float. */
struct Oscillator
{
    /** Number of waveforms a shape index can point at. */
    static constexpr int count = 5;

    /** The five waveform values at phase p (−0.5 … 0.5). */
    static std::array<float, count> waveforms (float p) noexcept
    {
        constexpr double twoPi = 6.28318530718;
        const auto triangle = [] (float sine) { return (float) ((std::acos (0.99 * sine) * -0.636619772368 + 1.0) * 1.09903011693); };
        const auto softSquare = [] (float sine) { return (float) (std::atan (10.0 * sine) * 0.679750654866); };

        const auto sine = (float) std::sin (twoPi * p);
        const auto halfSine = (float) std::sin (twoPi * 0.5 * p);
        const auto quarterSine = (float) std::sin (twoPi * 0.25 * (2.0 * p - 1.0));
        const auto ramp = (float) (-1.36209732344 * softSquare (halfSine) * triangle (quarterSine));

        return { sine, triangle (sine), softSquare (sine), ramp, 0.0f };
    }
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
        depth = (float) ((double) depth + ((double) depthTarget - (double) depth) * 0.01);
        shape = (float) ((double) shape + ((double) shapeTarget - (double) shape) * 0.01);

        const float p = phase;
        const auto w = Waveforms::waveforms (p);

        // A shape outside 0 … 1 would index past the waveforms; hold it at the ends.
        const double s = std::clamp ((double) shape * 3.0, 0.0, (double) (Waveforms::count - 2));
        const auto i = (std::size_t) std::floor (s);
        const double f = std::fmod (s, 1.0);
        const double value = ((double) w[i] + ((double) w[i + 1] - (double) w[i]) * f) * (double) depth;

        phase = frequency / sampleRate + p;

        if (phase > 0.5f)
            phase -= 1.0f;

        return value;
    }
};

} // namespace wave
