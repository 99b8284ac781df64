// The convolution engines inside the block: at their own rate (band-limited and resampled
// around them when it is not the host's), head plus aligned tail.

#include "PluginProcessor.h"

namespace
{
/** Samples in one engine sample's wet level: −24 dB. */
constexpr float wetScale = 0.0630957335f;
} // namespace

void AudioPluginAudioProcessor::runEngines (StereoSample* in, StereoSample* wet, int count) noexcept
{
    std::array<StereoSample, 2 * chunkLength> engineIn;
    const int decimation = engineDecimation;
    if (engineUpsampling > 1)
    {
        // Two engine samples per host sample: zero-stuffed and band-limited on the way in,
        // band-limited and every second one kept on the way out.
        for (int j = 0; j < count; ++j)
        {
            engineIn[(size_t) (2 * j)] = in[j] * 2.0f;
            engineIn[(size_t) (2 * j + 1)] = StereoSample {};
        }
        inputAntiAlias.processAll (engineIn.data(), 2 * count);
        processEngines (engineIn.data(), 2 * count);
        outputAntiAlias.processAll (engineIn.data(), 2 * count);
        for (int j = 0; j < count; ++j)
            wet[j] = engineIn[(size_t) (2 * j + 1)];
        return;
    }
    if (decimation == 1)
    {
        std::copy (in, in + count, wet);
        processEngines (wet, count);
        return;
    }
    // The engines run on every decimation-th sample of the band-limited input; their output is
    // zero-stuffed back to the host rate and smoothed by the reconstruction filter.
    std::copy (in, in + count, engineIn.begin());
    inputAntiAlias.processAll (engineIn.data(), count);
    const int first = (int) (((std::uint64_t) decimation - gateCounter) % (std::uint64_t) decimation);
    const int gated = first < count ? 1 + (count - 1 - first) / decimation : 0;
    std::array<StereoSample, chunkLength> engineRun;
    for (int g = 0; g < gated; ++g)
        engineRun[(size_t) g] = engineIn[(size_t) (first + g * decimation)];
    processEngines (engineRun.data(), gated);
    for (int j = 0; j < count; ++j)
        engineIn[(size_t) j] = StereoSample {};
    for (int g = 0; g < gated; ++g)
        engineIn[(size_t) (first + g * decimation)] = engineRun[(size_t) g] * (float) decimation;
    gateCounter = (gateCounter + (std::uint64_t) count) % (std::uint64_t) decimation;
    outputAntiAlias.processAll (engineIn.data(), count);
    std::copy (engineIn.begin(), engineIn.begin() + count, wet);
}

void AudioPluginAudioProcessor::processEngines (StereoSample* samples, int count) noexcept
{
    // Each engine takes the whole run in turn: the engines share no state within a run (the
    // tail copies a head spectrum only when its block numbers match), so every sample is
    // what the engines would give one sample at a time.
    alignas (16) std::array<float, engineRunLength> headL, headR, tailL, tailR;
    for (int i = 0; i < count; ++i)
    {
        headL[(size_t) i] = tailL[(size_t) i] = samples[i].left;
        headR[(size_t) i] = tailR[(size_t) i] = samples[i].right;
    }
    idle.engines.note (samples, count);

    responses.processAll (headL.data(), headR.data(), tailL.data(), tailR.data(), (std::size_t) count);

    std::array<StereoSample, engineRunLength> tail;
    for (int i = 0; i < count; ++i)
        tail[(size_t) i] = { tailL[(size_t) i], tailR[(size_t) i] };
    chain.processTail ({ tail.data(), nullptr, count });
    for (int i = 0; i < count; ++i)
        samples[i] = (StereoSample { headL[(size_t) i], headR[(size_t) i] } + tail[(size_t) i]) * wetScale;
}
