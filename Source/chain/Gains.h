#pragma once

#include "Stage.h"
#include "dsp/Glide.h"

namespace chain
{
/** A gain gliding to the block's setting `Target` (host rate): "Input Gain" on the input
    before the engines, "Output Gain" on the mixed signal. */
template <float BlockSettings::*Target>
class Gain
{
public:
    void prepare (double, double) {}
    void reset() noexcept {}
    void setBlock (const BlockSettings& settings) noexcept { target = settings.*Target; }
    void process (const Run& run) noexcept
    {
        for (int j = 0; j < run.count; ++j)
        {
            glide (smoothed, target);
            run.wet[j] = run.wet[j] * smoothed;
        }
    }
    void skipZeros (const Skip&) noexcept {}
    bool settle() noexcept { return true; }
    bool rests (const Quiet&) const noexcept { return glideRests (smoothed, target); }

private:
    /** Linear gain and its glide target. */
    float smoothed = 1.0f, target = 1.0f;
};

using InputGain = Gain<&BlockSettings::inputGainTarget>;
using OutputGain = Gain<&BlockSettings::outputGainTarget>;

/** The bypass cross-fade (host rate). Bypassed, the track still arrives as late as the latency
    the host compensates: the fade goes to the delayed dry signal, not the input. */
class BypassFade
{
public:
    void prepare (double, double) {}
    void reset() noexcept {}
    void setBlock (const BlockSettings& settings) noexcept { target = settings.bypassTarget; }
    void process (const Run& run) noexcept
    {
        for (int j = 0; j < run.count; ++j)
        {
            glide (smoothed, target);
            run.wet[j] = run.dry[j] + (run.wet[j] - run.dry[j]) * smoothed;
        }
    }
    void skipZeros (const Skip&) noexcept {}
    bool settle() noexcept { return true; }
    bool rests (const Quiet&) const noexcept { return glideRests (smoothed, target); }

private:
    /** Wet amount of the fade and its target. */
    float smoothed = 0.0f, target = 0.0f;
};
} // namespace chain
