#pragma once

#include "FilterSection.h"

/** The fixed "HiFi" equaliser: a 22 Hz high-pass, a wide −2.7 dB dip at 167 Hz, a narrow
    −2.15 dB dip at 525 Hz and a +2.5 dB high shelf from 3,740 Hz, in that order.

    Method: Zavalishin, "The Art of VA Filter Design", rev. 2.1.2 (2020), ch. 3–4. */
struct Tone
{
    /** Removes sub-sonic content below 22 Hz. */
    TwoPoleSection<StereoSample, FilterType::highPass> highPass;
    /** Wide cut at 167 Hz (Q 0.5). */
    TwoPoleSection<StereoSample, FilterType::bell> bellLow;
    /** Narrow cut at 525 Hz (Q 2.7). */
    TwoPoleSection<StereoSample, FilterType::bell> bellMid;
    /** Lift above 3,740 Hz. */
    OnePoleSection<StereoSample, FilterType::highShelf> highShelf;

    /** Writes every coefficient for the sample rate; the states are kept. */
    void prepare (double sampleRate) noexcept
    {
        highPass.k = 1.41421354f;
        highPass.gain = 0.0f;
        highPass.cutoff = 22.0f;

        bellLow.k = 2.0f;                           // Q 0.5
        bellLow.gain = -0.26717546582221985f;       // −2.7 dB
        bellLow.cutoff = 167.0f;

        bellMid.k = 0.37037035822868347f;           // Q 2.7
        bellMid.gain = -0.21927155554294586f;       // −2.15 dB
        bellMid.cutoff = 525.0f;

        highShelf.gain = 0.33352142572402954f;      // +2.5 dB
        highShelf.cutoff = 3740.0f;

        highPass.prepare (sampleRate);
        bellLow.prepare (sampleRate);
        bellMid.prepare (sampleRate);
        highShelf.prepare (sampleRate);
    }

    /** Runs the four sections in order. */
    StereoSample processed (StereoSample x) noexcept
    {
        x = highPass.processed (x);
        x = bellLow.processed (x);
        x = bellMid.processed (x);
        return highShelf.processed (x);
    }

    /** Clears the states of all four sections. */
    void reset() noexcept
    {
        highPass.reset();
        bellLow.reset();
        bellMid.reset();
        highShelf.reset();
    }

    /** Sets states too small to matter to +0.0; true if every section then rests at zero. */
    bool settle() noexcept
    {
        return highPass.settle() & bellLow.settle() & bellMid.settle() & highShelf.settle();
    }
};
