// The idle path: once the input has been exactly silent for longer than the response and every
// delay line, and every stage of the chain rests, a block skips the engines and the chain's
// per-sample work. Whatever that work would have moved moves exactly as it would have (engine
// schedules, delay-line positions, the vibrato's phase), so the first block that hears
// something again gives the same samples as running the chain throughout.

#include "PluginProcessor.h"

bool AudioPluginAudioProcessor::restsThrough (const BlockSettings& settings) const noexcept
{
    return idle.verified && settings == idle.settings && ! responses.isChanging()
           && idle.engines.covers ((std::uint64_t) responses.live().ringSamples());
}

void AudioPluginAudioProcessor::skipSilentBlock (juce::AudioBuffer<float>& buffer, int engineSamples) noexcept
{
    const int numSamples = buffer.getNumSamples();

    responses.skipSilence ((std::size_t) engineSamples);
    idle.engines.noteZeros (engineSamples);
    gateCounter = (gateCounter + (std::uint64_t) numSamples) % (std::uint64_t) engineDecimation;
    chain.skipZeros ({ numSamples, engineSamples });
    idle.input += (std::uint64_t) numSamples;
    ++idle.blocks;

    // Zeros through the mix give zeros.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), numSamples);
}

void AudioPluginAudioProcessor::settleAfterBlock (bool silentInput, int numSamples, const BlockSettings& settings) noexcept
{
    idle.verified = false;
    if (! silentInput)
    {
        idle.input = 0;
        return;
    }
    idle.input += (std::uint64_t) numSamples;

    // Every state is settled (a non-short-circuit &), the band limits' as well as the stages'.
    const bool bandLimitsRest = inputAntiAlias.settle() & outputAntiAlias.settle();
    const bool stagesRest = chain.settleAndRests ({ idle.input });
    idle.settings = settings;
    idle.verified = bandLimitsRest && stagesRest;
}
