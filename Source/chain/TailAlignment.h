#pragma once

#include "Stage.h"
#include "dsp/SmoothedDelay.h"
#include "dsp/WholeSampleDelay.h"

namespace chain
{
/** Holds the tail engines' output back so the tail joins the head 2,048 engine samples in
    (engine rate): the right tail, which answers sooner, waits out its head start in whole
    samples, then both wait the fractional alignment. */
class TailAlignment
{
public:
    void prepare (double, double engineRate)
    {
        delay.prepare (engineRate, 2);
        in.reset();
    }
    /** Sets the right tail's head start over the left, in engine samples. */
    void setRightHeadStart (int samples, int longest)
    {
        rightAlignment.prepare (longest);
        rightAlignment.setDelay (samples);
        rightAlignment.reset();
    }
    void reset() noexcept
    {
        rightAlignment.reset();
        delay.reset();
        in.reset();
    }
    void setBlock (const BlockSettings& settings) noexcept { delay.readDelay = settings.tailReadDelay; }
    void process (const Run& run) noexcept
    {
        in.note (run.wet, run.count);
        for (int i = 0; i < run.count; ++i)
            run.wet[i] = delay.processed (StereoSample { run.wet[i].left, rightAlignment.processed (run.wet[i].right) });
    }
    void skipZeros (const Skip& skip) noexcept
    {
        rightAlignment.skipZeros ((std::size_t) skip.engineSamples);
        delay.skipZeros (skip.engineSamples);
        in.noteZeros (skip.engineSamples);
    }
    bool settle() noexcept { return true; }
    bool rests (const Quiet&) const noexcept
    {
        return in.covers ((std::uint64_t) rightAlignment.length() + (std::uint64_t) delay.length());
    }

private:
    /** The right tail's head start, in whole samples. */
    WholeSampleDelay<float> rightAlignment;
    /** The alignment of both tails behind the head. */
    SmoothedDelay delay;
    /** Zeros in. */
    ZeroRun in;
};
} // namespace chain
