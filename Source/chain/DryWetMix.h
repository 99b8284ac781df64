#pragma once

#include "Stage.h"
#include "engine/Rates.h"
#include "dsp/Glide.h"
#include "dsp/WholeSampleDelay.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace chain
{
/** The dry/wet mix against the dry signal delayed by the latency the host compensates (host
    rate). The dry fades out along an exponential curve as the wet comes in. */
class DryWetMix
{
public:
    /** The dry waits the plug-in's reported latency. */
    void prepare (double hostRate, double)
    {
        latency = rates::latencySamplesFor (hostRate);
        dryDelay.prepare (latency);
    }
    void reset() noexcept { dryDelay.reset(); }
    void setBlock (const BlockSettings& settings) noexcept
    {
        // The dry waits whole samples, so it stays sample-aligned and flat: a fractional read
        // would dull the top.
        dryDelay.setDelay (latency);
        target = settings.mixTarget;
        expCurve = expf (curve);
    }
    /** Delays the dry in place and mixes it with the wet. */
    void process (const Run& run) noexcept
    {
        for (int j = 0; j < run.count; ++j)
        {
            run.dry[j] = dryDelay.processed (run.dry[j]);
            glide (smoothed, target);
            const float m = smoothed;
            if (m != dryGainMix)
            {
                dryGainMix = m;
                dryGain = (expCurve - expf (curve * m)) / (expCurve - 1.0f);
            }
            run.wet[j] = run.dry[j] * dryGain + run.wet[j] * m;
        }
    }
    void skipZeros (const Skip& skip) noexcept { dryDelay.skipZeros ((std::size_t) skip.hostSamples); }
    bool settle() noexcept { return true; }
    bool rests (const Quiet& quiet) const noexcept
    {
        return glideRests (smoothed, target) && std::memcmp (&dryGainMix, &smoothed, sizeof smoothed) == 0
               && quiet.inputZeros >= (std::uint64_t) dryDelay.length();
    }

private:
    /** Curvature of the dry fade. */
    static constexpr float curve = 5.0f;
    WholeSampleDelay<StereoSample> dryDelay;
    int latency = 0;
    /** Wet amount and its glide target; exp (curve), written once a block. */
    float smoothed = 0.0f, target = 0.0f, expCurve = 0.0f;
    /** The dry fade's gain and the wet amount it was worked out for: it changes only while
        the mix glides, so the exponential is not evaluated on every sample. */
    float dryGain = 0.0f, dryGainMix = std::numeric_limits<float>::quiet_NaN();
};
} // namespace chain
