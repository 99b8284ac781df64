#pragma once

#include "Lfo.h"
#include "SmoothedDelay.h"
#include "StereoSample.h"

/** A two-channel delay whose time swings around `baseDelay` with an LFO.

    Method: modulated fractional delay (Dattorro, "Effect Design Part 2: Delay-Line
    Modulation and Chorus", J. Audio Eng. Soc. 45 (10), 1997). */
struct Vibrato
{
    /** The modulator; its value is added to `baseDelay` in samples. */
    wave::Lfo<wave::Oscillator> lfo;
    /** The modulated two-channel delay line. */
    SmoothedDelay delay;
    /** The delay time the line reads at (the line's own `readDelay`). */
    float& readDelay = delay.readDelay;
    /** Centre delay in samples. */
    float baseDelay = 0.0f;

    Vibrato() = default;
    // readDelay refers into this object, so a copy would read another object's delay.
    Vibrato (const Vibrato&) = delete;
    Vibrato& operator= (const Vibrato&) = delete;

    /** Sets the LFO's sample rate and sizes the line for one second. */
    void prepare (double sampleRate)
    {
        lfo.sampleRate = (float) sampleRate;
        delay.prepare (sampleRate, 2);
    }

    /** Writes the per-block settings: a 0.635 Hz sine swinging ±0.409 ms around a
        20.45 ms centre, all in samples of the host rate. */
    void setBlockSettings (double hostSampleRate) noexcept
    {
        lfo.frequency = 0.635f;
        lfo.shapeTarget = 0.0f;
        lfo.depthTarget = (float) hostSampleRate * 10.225f * 0.001f * 0.04f;
        baseDelay = 20.45f * lfo.sampleRate * 0.001f;
        readDelay = baseDelay;
    }

    /** Moves the delay time by the next LFO value, then delays both channels by it. */
    StereoSample processed (StereoSample x) noexcept
    {
        readDelay = (float) lfo.processed() + baseDelay;
        return delay.processed (x);
    }

    /** Advances over `count` zeros into a line that holds only zeros, as processed() would:
        the LFO moves on and the line reads at its last value. */
    void skipZeros (int count) noexcept
    {
        if (count <= 0)
            return;
        lfo.advance ((std::size_t) count - 1);
        readDelay = (float) lfo.processed() + baseDelay;
        delay.skipZeros (count);
    }

    /** Clears the line and restarts the LFO's cycle; depth and shape keep their glide. */
    void reset() noexcept
    {
        delay.reset();
        lfo.phase = 0.0f;
    }
};
