#pragma once

#include "Stage.h"
#include "dsp/Vibrato.h"

namespace chain
{
/** The slow pitch wobble on the tail ("Modulate"), at the engine rate. */
class VibratoStage
{
public:
    void prepare (double, double engineRate)
    {
        vibrato.prepare (engineRate);
        in.reset();
    }
    void reset() noexcept
    {
        vibrato.reset();
        in.reset();
    }
    void setBlock (const BlockSettings& settings) noexcept
    {
        on = settings.modulate;
        vibrato.setBlockSettings (settings.engineRate);
    }
    void process (const Run& run) noexcept
    {
        if (! on)
            return;
        in.note (run.wet, run.count);
        for (int i = 0; i < run.count; ++i)
            run.wet[i] = vibrato.processed (run.wet[i]);
    }
    void skipZeros (const Skip& skip) noexcept
    {
        if (! on)
            return;
        vibrato.skipZeros (skip.engineSamples);
        in.noteZeros (skip.engineSamples);
    }
    bool settle() noexcept { return true; }
    bool rests (const Quiet&) const noexcept { return ! on || in.covers ((std::uint64_t) vibrato.delay.length()); }

private:
    Vibrato vibrato;
    /** "Modulate" for this block. */
    bool on = true;
    /** Zeros into the vibrato's line. */
    ZeroRun in;
};
} // namespace chain
