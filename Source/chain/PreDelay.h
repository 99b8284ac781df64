#pragma once

#include "Stage.h"
#include "dsp/Glide.h"
#include "dsp/SmoothedDelay.h"

namespace chain
{
/** "Pre Delay" of the wet signal, gliding to its setting (host rate); it also holds the wet
    back by the alignment that makes upsampled engines answer when 48 kHz ones would. */
class PreDelay
{
public:
    void prepare (double hostRate, double)
    {
        line.prepare (hostRate, 2);
        in.reset();
    }
    void reset() noexcept
    {
        line.reset();
        in.reset();
    }
    void setBlock (const BlockSettings& settings) noexcept
    {
        target = settings.preDelayTarget;
        alignment = settings.wetAlignment;
    }
    void process (const Run& run) noexcept
    {
        in.note (run.wet, run.count);
        for (int j = 0; j < run.count; ++j)
        {
            glide (smoothed, target);
            line.readDelay = smoothed + alignment;
            run.wet[j] = line.processed (run.wet[j]);
        }
    }
    void skipZeros (const Skip& skip) noexcept
    {
        line.readDelay = smoothed + alignment;
        line.skipZeros (skip.hostSamples);
        in.noteZeros (skip.hostSamples);
    }
    bool settle() noexcept { return true; }
    bool rests (const Quiet&) const noexcept { return glideRests (smoothed, target) && in.covers ((std::uint64_t) line.length()); }

private:
    SmoothedDelay line;
    /** Current pre-delay and its glide target, in samples; the alignment added to it. */
    float smoothed = 0.0f, target = 0.0f, alignment = 0.0f;
    /** Zeros into the line. */
    ZeroRun in;
};
} // namespace chain
