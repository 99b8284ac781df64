#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

/** A multi-channel fractional delay line (third-order Lagrange interpolation) that keeps
    the delay time it reads at, so the owner can set it once and pop every channel with it.

    Method: JUCE's dsp::DelayLine; Lagrange interpolation after Laakso et al., "Splitting
    the unit delay", IEEE Signal Processing Magazine 13 (1), 1996. */
class SmoothedDelay : public juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>
{
public:
    using Base = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    using Base::prepare;

    /** Samples beyond the usable delay that a Lagrange3rd read touches: it reads taps
        d − 1 … d + 2, and taps past the line's end wrap onto the newest samples. */
    static constexpr int interpolationMargin = 2;

    /** Delay in samples used for every read; a negative value keeps the previous delay. */
    float readDelay = 0.0f;

    /** Prepares numChannels channels that can delay by up to one second of samples. */
    void prepare (double newSampleRate, int numChannels)
    {
        prepare (juce::dsp::ProcessSpec { newSampleRate, 441, (juce::uint32) numChannels });
        usableDelay = (float) (int) newSampleRate;
        setMaximumDelayInSamples ((int) newSampleRate + interpolationMargin);
    }

    /** Pushes x into a channel and returns that channel read `readDelay` samples back;
        delays beyond one second are held at one second so the read never wraps. */
    float processed (int channel, float x) noexcept
    {
        pushSample (channel, x);
        return popSample (channel, std::min (readDelay, usableDelay), true);
    }

private:
    /** Longest delay whose interpolation taps all lie inside the line. */
    float usableDelay = 0.0f;
};
