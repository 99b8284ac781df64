#include "Rates.h"

#include "ResponseEngines.h"

#include <algorithm>
#include <cmath>

namespace rates
{
int latencySamplesFor (double sampleRate) noexcept
{
    return (int) (0.001 * sampleRate * 1.5);
}

double rateFactorFor (double sampleRate) noexcept
{
    return std::exp2 (std::floor (std::log2 (sampleRate / 40000.0)));
}

int engineDecimationFor (double sampleRate) noexcept
{
    if (! (sampleRate >= 80000.0))
        return 1;
    // From 320 kHz the engines would otherwise run above 80 kHz, where the vibrato's centre
    // delay outgrows the 2,048-sample alignment and the tail would start late.
    if (sampleRate >= 320000.0)
        return 8;
    return sampleRate >= 160000.0 ? 4 : 2;
}

int engineUpsamplingFor (double sampleRate) noexcept
{
    return sampleRate > 0.0 && sampleRate < 40000.0 ? 2 : 1;
}

double engineRateFor (double sampleRate) noexcept
{
    return sampleRate * engineUpsamplingFor (sampleRate) / engineDecimationFor (sampleRate);
}

float tailAlignmentFor (double engineRate, bool modulate) noexcept
{
    const double engineMs = engineRate * 0.001;
    return (float) ((double) (2048.0f - (float) (4.0 * engineMs))
                    - (modulate ? (double) (float) engineRate * 20.45 * 0.001 : 0.0));
}

double tailLengthFor (double responseSeconds, double hostRate) noexcept
{
    // Before a host has set a rate, the rate most sessions run at stands in.
    const double engineRate = engineRateFor (hostRate > 0.0 ? hostRate : 48000.0);
    const double held = std::min (responseSeconds, (double) ResponseEngines::maxResponseLength / engineRate);
    // The alignment without the vibrato is the longer: with it, the vibrato's centre delay makes
    // up the difference.
    return held + maxPreDelayMs * 0.001 + tailAlignmentFor (engineRate, false) / engineRate;
}

std::size_t tailLookaheadFor (double engineRate) noexcept
{
    // The shortest alignment (with the vibrato's centre delay) bounds it; two samples stay so
    // the Lagrange read keeps the same taps and weights, only shifted. A block's inverse
    // transform lands 64 samples before the next block completes, so the forward and inverse
    // transforms do not meet in one small host call.
    const int room = (int) tailAlignmentFor (engineRate, true) - 2;
    return (std::size_t) std::clamp (room, 0, (int) ResponseEngines::partitionSize - 64);
}
} // namespace rates
