// The idle path: once the input has been exactly silent for longer than the response and every
// delay line, and every stage of the chain rests, a block skips the engines and the chain's
// per-sample work. Whatever that work would have moved moves exactly as it would have (engine
// schedules, delay-line positions, the vibrato's phase), so the first block that hears
// something again gives the same samples as running the chain throughout.

#include "PluginProcessor.h"

#include "dsp/Glide.h"
#include "Silence.h"

#include <cmath>
#include <cstring>

namespace
{
/** A filter state smaller than this (about −600 dBFS) is set to zero after a silent block.
    Under flush-to-zero such a state no longer decays (its increments underflow), so without
    this the output would hover a hair off zero, around 1e-36, for ever. */
constexpr float restThreshold = 1e-30f;

/** Sets a state below the threshold to +0.0; true if it is then +0.0. */
bool settle (float& state) noexcept
{
    if (std::abs (state) < restThreshold)
        state = 0.0f; // −0.0 too: a state at rest is +0.0
    return silence::bitsOf (state) == 0;
}

bool settle (StereoSample& state) noexcept
{
    return settle (state.left) & settle (state.right);
}

/** Settles a filter section's states; true if the section then rests at zero. */
template <typename Section>
bool settleSection (Section& section) noexcept
{
    return settle (section.s1) & settle (section.s2);
}

/** Settles every state of a cascade; true if it then rests at zero. */
template <typename Cascade>
bool settleCascade (Cascade& cascade) noexcept
{
    bool rests = true;
    for (auto& state : cascade.s1)
        rests &= settle (state);
    for (auto& state : cascade.s2)
        rests &= settle (state);
    return rests;
}

/** True if both channels hold the same bits. */
bool sameBits (StereoSample a, StereoSample b) noexcept
{
    return silence::bitsOf (a.left) == silence::bitsOf (b.left) && silence::bitsOf (a.right) == silence::bitsOf (b.right);
}

/** The drive stage rests where silence leaves its DC blocker (not at zero: the shaper's offset
    holds it): a run of zeros through each of its three code paths (four, two and one sample)
    leaves every bit of the blocker's states as it was and gives zeros. The states are compared
    field by field (the stage's padding bytes are never set); processing writes nothing else. */
bool driveRests (const DriveStage& drive) noexcept
{
    for (const int count : { 1, 2, 4 })
    {
        DriveStage copy = drive;
        StereoSample samples[4] {};
        copy.processAll (samples, count);
        if (! sameBits (copy.dcBlocker.s1, drive.dcBlocker.s1) || ! sameBits (copy.dcBlocker.s2, drive.dcBlocker.s2)
            || silence::heardIn (samples, count))
            return false;
    }
    return true;
}
} // namespace

bool AudioPluginAudioProcessor::restsThrough (const BlockSettings& settings) const noexcept
{
    return rest.verified && settings == rest.settings && ! responses.isChanging()
           && rest.engines >= (std::uint64_t) (ResponseEngines::ringLength + tailRightAlignment.length()) + (std::uint64_t) tailDelay.length()
           && glideRests (inputGainSmoothed, inputGainTarget) && glideRests (outputGainSmoothed, outputGainTarget)
           && glideRests (preDelaySmoothed, preDelayTarget) && glideRests (mixSmoothed, mixTarget)
           && glideRests (bypassSmoothed, bypassTarget) && std::memcmp (&dryGainMix, &mixSmoothed, sizeof dryGainMix) == 0;
}

void AudioPluginAudioProcessor::skipSilentBlock (juce::AudioBuffer<float>& buffer, int engineSamples, bool modulate, bool hifi,
                                                 float wetAlignment) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // The engines and the lines behind them (engine rate).
    responses.skipSilence ((std::size_t) engineSamples);
    tailRightAlignment.skipZeros ((std::size_t) engineSamples);
    tailDelay.skipZeros (engineSamples);
    if (modulate)
        vibrato.skipZeros (engineSamples);
    gateCounter = (gateCounter + (std::uint64_t) numSamples) % (std::uint64_t) engineDecimation;

    // The filters rest at zero and the drive where it rests: nothing moves them. The lines do.
    if (hifi)
        widener.skipZeros ((std::size_t) numSamples);
    dryDelay.skipZeros ((std::size_t) numSamples);
    preDelay.readDelay = preDelaySmoothed + wetAlignment;
    preDelay.skipZeros (numSamples);

    rest.input += (std::uint64_t) numSamples;
    rest.engines += (std::uint64_t) engineSamples;
    if (modulate)
        rest.vibrato += (std::uint64_t) engineSamples;
    if (hifi)
        rest.widener += (std::uint64_t) numSamples;
    rest.preDelay += (std::uint64_t) numSamples;
    ++idleBlocks;

    // Zeros through the mix give zeros.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), numSamples);
}

void AudioPluginAudioProcessor::settleAfterBlock (bool silentInput, int numSamples, const BlockSettings& settings, bool hifi,
                                                  bool modulate) noexcept
{
    rest.verified = false;
    if (! silentInput)
    {
        rest.input = 0;
        return;
    }
    rest.input += (std::uint64_t) numSamples;

    // Every state is settled (a non-short-circuit &); the tone stage's only counts with HiFi on.
    const bool chainRests = settleCascade (inputAntiAlias) & settleCascade (outputAntiAlias) & settleSection (lowpassFilter)
                            & settleSection (highpassFilter);
    const bool toneRests = settleSection (tone.highPass) & settleSection (tone.bellLow) & settleSection (tone.bellMid)
                           & settleSection (tone.highShelf) & settleSection (widener.left.shelf) & settleSection (widener.right.shelf);

    const bool linesClean = rest.input >= (std::uint64_t) dryDelay.length()
                            && rest.preDelay >= (std::uint64_t) preDelay.length()
                            && (! hifi || rest.widener >= (std::uint64_t) widener.left.delayLine.length())
                            && (! modulate || rest.vibrato >= (std::uint64_t) vibrato.delay.length());
    const bool filtersRest = chainRests && (! hifi || toneRests);
    rest.settings = settings;
    rest.verified = linesClean && filtersRest && driveRests (drive);
}
