#pragma once

#include "FilterSection.h"
#include "WholeSampleDelay.h"

/** Widens a stereo signal: each channel gets a 444-sample delayed copy of itself, scaled
    by `amount` and darkened above 5 kHz; the output is the input's mid plus the enlarged
    side of the result. Equal channels pass unchanged.

    Method: mid/side widening with a delayed, shelved copy (Haas-style decorrelation);
    the shelf is Zavalishin's trapezoidal one-pole, "The Art of VA Filter Design", ch. 3. */
struct StereoWidener
{
    /** Per-sample factor from `delayTime` to the read position: 100 gives 444.2752 samples,
        of which the non-interpolating line uses 444 at every sample rate. */
    static constexpr float delayScale = 4.442751884460449f;
    /** Cutoff of the darkening shelves in Hz. */
    static constexpr double shelfCutoff = 5000.0;

    /** One channel's delayed, darkened copy. */
    struct Unit
    {
        /** One channel, no interpolation: the read takes the whole samples of `delaySamples`. */
        WholeSampleDelay<float> delayLine;
        /** Read position in samples, recomputed each sample from `delayTime`. */
        float delaySamples = 0.0f;
        /** Delay setting, written by the owner every block. */
        float delayTime = 0.0f;
        /** Level of the delayed copy, written by the owner every block. */
        float amount = 0.0f;
        /** Halves the level of the copy above 5 kHz. */
        OnePoleSection<float, FilterType::highShelf> shelf;

        /** Reads the line at `delayTime`'s whole samples. */
        void followDelaySetting() noexcept
        {
            delaySamples = delayTime * delayScale;
            delayLine.setDelay ((int) std::max (0.0f, delaySamples));
        }

        /** Delays, scales and shelves x; returns the shelved copy plus x, in double. */
        double widened (float x) noexcept
        {
            followDelaySetting();
            const float delayed = delayLine.processed (x);
            const float a = delayed * amount;

            // The shelf runs in double here so that the side difference keeps its precision.
            const float numerator = shelf.g * a + shelf.s1;
            const double lp = (double) numerator / ((double) shelf.g + 1.0);
            shelf.s1 = (float) (2.0 * lp - (double) shelf.s1);

            return (double) a + (double) shelf.gain * ((double) a - lp) + (double) x;
        }
    };

    /** Channel 0. */
    Unit left;
    /** Channel 1. */
    Unit right;

    /** Sizes both delay lines (one second) and sets the shelves for the sample rate. */
    void prepare (double sampleRate)
    {
        for (auto* unit : { &left, &right })
        {
            unit->delayLine.prepare ((int) sampleRate);
            unit->shelf.cutoff = (float) shelfCutoff;
            unit->shelf.gain = -0.5f;
            unit->shelf.prepare (sampleRate);
        }
    }

    /** Writes the delay setting and copy level of both units (the owner does this every block). */
    void setParameters (float delayTime, float amount) noexcept
    {
        for (auto* unit : { &left, &right })
        {
            unit->delayTime = delayTime;
            unit->amount = amount;
        }
    }

    /** Widens one stereo sample. */
    StereoSample processed (StereoSample x) noexcept
    {
        const double wideLeft = left.widened (x.left);
        const double wideRight = right.widened (x.right);

        const float mid = (x.left + x.right) * 0.5f;
        const float side = ((float) wideLeft - (float) wideRight) * 0.5f * left.amount * 2.0f;
        return { mid + side, mid - side };
    }

    /** Advances over `count` zeros while both lines hold only zeros and both shelves rest at
        zero, as processed() would: the lines move on, nothing else changes. */
    void skipZeros (std::size_t count) noexcept
    {
        for (auto* unit : { &left, &right })
        {
            unit->followDelaySetting();
            unit->delayLine.skipZeros (count);
        }
    }

    /** Clears both delay lines and shelf states. */
    void reset() noexcept
    {
        for (auto* unit : { &left, &right })
        {
            unit->delayLine.reset();
            unit->shelf.reset();
        }
    }

    /** Sets shelf states too small to matter to +0.0; true if both shelves then rest at zero. */
    bool settle() noexcept { return left.shelf.settle() & right.shelf.settle(); }

    /** Samples a delay line holds: this many zeros in leave nothing but zeros to read. */
    std::size_t memoryLength() const noexcept { return left.delayLine.length(); }
};
