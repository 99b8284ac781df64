#pragma once

#include "Stage.h"
#include "dsp/StereoWidener.h"
#include "dsp/Tone.h"

namespace chain
{
/** "HiFi": the width stage and its equaliser on the wet signal (host rate). */
class WidenerTone
{
public:
    void prepare (double hostRate, double)
    {
        widener.prepare (hostRate);
        tone.prepare (hostRate);
        in.reset();
    }
    void reset() noexcept
    {
        widener.reset();
        tone.reset();
        in.reset();
    }
    void setBlock (const BlockSettings& settings) noexcept
    {
        on = settings.hifi;
        widener.setParameters (100.0f, 0.75f);
    }
    void process (const Run& run) noexcept
    {
        if (! on)
            return;
        in.note (run.wet, run.count);
        for (int j = 0; j < run.count; ++j)
            run.wet[j] = tone.processed (widener.processed (run.wet[j]));
    }
    void skipZeros (const Skip& skip) noexcept
    {
        if (! on)
            return;
        widener.skipZeros ((std::size_t) skip.hostSamples);
        in.noteZeros (skip.hostSamples);
    }
    /** Settles the states whether "HiFi" is on or not; they only count while it is. */
    bool settle() noexcept
    {
        const bool settled = tone.settle() & widener.settle();
        return ! on || settled;
    }
    bool rests (const Quiet&) const noexcept { return ! on || in.covers ((std::uint64_t) widener.memoryLength()); }

private:
    StereoWidener widener;
    Tone tone;
    /** "HiFi" for this block. */
    bool on = false;
    /** Zeros into the widener's lines. */
    ZeroRun in;
};
} // namespace chain
