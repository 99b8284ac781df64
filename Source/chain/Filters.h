/*
 * Runs the wet signal through the low-pass, then the high-pass, whose states carry over between
 * runs and decide through settle() whether the chain may rest.
 */
#pragma once

#include "Stage.h"
#include "dsp/FilterSection.h"

namespace chain
{
/** "Lowpass" and "Highpass" on the wet signal (Butterworth sections, host rate). */
class Filters
{
public:
    void prepare (double hostRate, double)
    {
        lowpass.prepare (hostRate);
        highpass.prepare (hostRate);
    }
    void reset() noexcept
    {
        lowpass.reset();
        highpass.reset();
    }
    void setBlock (const BlockSettings& settings) noexcept
    {
        lowpass.setCutoff (settings.lowpassCutoff);
        highpass.setCutoff (settings.highpassCutoff);
    }
    void process (const Run& run) noexcept
    {
        for (int j = 0; j < run.count; ++j)
            run.wet[j] = highpass.processed (lowpass.processed (run.wet[j]));
    }
    void skipZeros (const Skip&) noexcept {}
    // The single & settles both sections even when the first is still ringing; && would then skip
    // the high-pass.
    bool settle() noexcept { return lowpass.settle() & highpass.settle(); }
    // Nothing glides here, and settleAndRests() has already taken in settle()'s answer about the
    // filter states.
    bool rests (const Quiet&) const noexcept { return true; }

private:
    TwoPoleSection<StereoSample, FilterType::lowPass> lowpass;
    TwoPoleSection<StereoSample, FilterType::highPass> highpass;
};
} // namespace chain
