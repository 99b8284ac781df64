/*
 * Checks an oscillator, a delay line that can be read between samples, and a vibrato that sweeps
 * such a delay around a base value. Settings are mostly public fields written directly, and
 * processed() then uses them and moves the state on by one sample, so the order of writes and
 * calls matters. The delay line is held to JUCE's own, sample for sample, and the vibrato is
 * observed through the read delay it sets.
 */
#include <gtest/gtest.h>

#include "dsp/Lfo.h"
#include "dsp/SmoothedDelay.h"
#include "dsp/Vibrato.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Sets only rate and frequency. Depth, shape and phase keep their defaults, and the tests rely on
// depth and phase starting at 0.
wave::Lfo<wave::Oscillator> vibratoLfo()
{
    wave::Lfo<wave::Oscillator> lfo;
    lfo.sampleRate = 44100.0f;
    lfo.frequency = 0.635f;
    return lfo;
}
} // namespace

TEST (Lfo, DepthZeroIsSilentWhileThePhaseAdvances)
{
    auto lfo = vibratoLfo();
    float expectedPhase = 0.0f;

    for (int n = 0; n < 1000; ++n)
    {
        ASSERT_EQ (lfo.processed(), 0.0);
        // Adding up in single precision repeats the oscillator's own rounding, so this sum allows
        // a tighter tolerance than the exact product below.
        expectedPhase += 0.635f / 44100.0f;
    }

    EXPECT_NEAR (lfo.phase, expectedPhase, 1.0e-6f);
    EXPECT_NEAR (lfo.phase, 1000 * 0.635 / 44100.0, 1.0e-5);
}

TEST (Lfo, PhaseWrapsAfterHalfACycle)
{
    auto lfo = vibratoLfo();
    int wrappedAt = -1;

    for (int n = 1; n < 40000 && wrappedAt < 0; ++n)
    {
        lfo.processed();

        // The phase runs from -0.5 to 0.5 and starts at 0, so half a cycle brings it to the wrap,
        // where it drops by 1. Without a wrap, wrappedAt stays -1 and the check fails.
        if (lfo.phase < 0.0f)
            wrappedAt = n;
    }

    // Exactly 0.5 / (0.635 / 44100) = 34,724.4 steps; the single-precision phase sum
    // rounds a little short on every step and wraps at 34,732.
    EXPECT_NEAR (wrappedAt, 34725, 10);
    EXPECT_NEAR (lfo.phase, -0.5f, 1.0e-4f);
}

// Every shape and every blend of neighbours, held, spans about ±depth over a cycle; the
// sine follows sin (2π phase).
TEST (Lfo, ShapesSpanTheDepth)
{
    for (const float shape : { 0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f })
    {
        auto lfo = vibratoLfo();
        lfo.frequency = 441.0f; // 100 samples per cycle
        // Value and target are set together so that nothing glides; a depth still rising from 0
        // would miss the peaks in this single cycle.
        lfo.shape = lfo.shapeTarget = shape;
        lfo.depth = lfo.depthTarget = 2.0f;
        double lowest = 0, highest = 0;

        for (int n = 0; n < 100; ++n)
        {
            // Read before the call, because processed() returns the value for the current phase
            // and then advances it.
            const float phase = lfo.phase;
            const double value = lfo.processed();
            lowest = std::min (lowest, value);
            highest = std::max (highest, value);

            if (shape == 0.0f)
            {
                ASSERT_NEAR (value, 2.0 * std::sin (2.0 * 3.141592653589793 * phase), 1.0e-5);
            }
        }

        EXPECT_NEAR (highest, 2.0, 0.1) << shape;
        EXPECT_NEAR (lowest, -2.0, 0.1) << shape;
    }
}

TEST (SmoothedDelay, ReadsTheSamplePushedReadDelayCallsEarlier)
{
    auto delay = std::make_unique<SmoothedDelay>();
    delay->prepare (44100.0, 2);

    for (const float readDelay : { 0.0f, 1.0f, 10.0f, 901.0f, 44100.0f })
    {
        // Clears the previous round's impulse, which a longer delay would otherwise reach back to.
        delay->reset();
        delay->readDelay = readDelay;

        for (int n = 0; n <= (int) readDelay; ++n)
        {
            const float y = delay->processed (1, n == 0 ? 1.0f : 0.0f);
            ASSERT_NEAR (y, n == (int) readDelay ? 1.0f : 0.0f, 1.0e-6f) << n << " of " << readDelay;
        }
    }
}

TEST (SmoothedDelay, ReadsExactlyAsJucesLagrangeDelayLine)
{
    // Same layout and arithmetic as juce::dsp::DelayLine<float, Lagrange3rd>: every sample equal,
    // through fixed, swept, held (negative) and out-of-range delays and a wrap of the line.
    auto ours = std::make_unique<SmoothedDelay>();
    auto stereo = std::make_unique<SmoothedDelay>(); // both channels in one call
    auto reference = std::make_unique<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>>();
    ours->prepare (8000.0, 2);
    stereo->prepare (8000.0, 2);
    reference->prepare ({ 8000.0, 441, 2 });
    // One second at 8 kHz plus the margin gives both lines the same length, so they wrap together;
    // 30,000 samples go round more than three times.
    reference->setMaximumDelayInSamples (8000 + SmoothedDelay::interpolationMargin);

    juce::Random random (7);
    for (int n = 0; n < 30000; ++n)
    {
        // The negative stretch holds the last swept delay, about 76 samples. The final one climbs
        // in steps of one, from 6000.5 to 6999.5, then falls back to 0.5 at n = 21,000.
        const float delay = n < 5000 ? 3.25f : n < 15000 ? 50.0f + 40.0f * std::sin ((float) n * 0.001f)
                          : n < 16000 ? -1.0f : n < 20000 ? 9000.0f : 0.5f + (float) (n % 7000);
        ours->readDelay = stereo->readDelay = delay;
        float x[2], expected[2];
        for (int channel = 0; channel < 2; ++channel)
        {
            x[channel] = random.nextFloat() - 0.5f;
            reference->pushSample (channel, x[channel]);
            // The push comes first, so a delay of 0 would read the sample just written. JUCE keeps
            // its last delay when given a negative one; the upper limit is applied here to match
            // what processed() does with 9000.
            expected[channel] = reference->popSample (channel, std::min (delay, 8000.0f), true);
            ASSERT_EQ (ours->processed (channel, x[channel]), expected[channel]) << "sample " << n << ", channel " << channel;
        }
        const auto both = stereo->processed (StereoSample { x[0], x[1] });
        ASSERT_TRUE (both.left == expected[0] && both.right == expected[1]) << "sample " << n << ", both channels";
    }
}

TEST (SmoothedDelay, NegativeDelayKeepsThePreviousDelay)
{
    auto delay = std::make_unique<SmoothedDelay>();
    delay->prepare (48000.0, 1);
    delay->readDelay = 10.5f;
    // This call makes 10.5 the delay in use; without it the negative value would have nothing to
    // hold.
    delay->processed (0, 0.0f);
    delay->readDelay = -3.0f;

    float sum = 0.0f;
    float atTen = 0.0f, atEleven = 0.0f;

    for (int n = 0; n < 20; ++n)
    {
        const float y = delay->processed (0, n == 0 ? 1.0f : 0.0f);
        sum += y;
        atTen = n == 10 ? y : atTen;
        atEleven = n == 11 ? y : atEleven;
    }

    EXPECT_NEAR (delay->getDelay(), 10.5f, 1.0e-6f);
    // Third-order Lagrange weights half-way are -1/16, 9/16, 9/16 and -1/16, so the impulse
    // spreads over calls 9 to 12 and still sums to 1.
    EXPECT_NEAR (atTen, atEleven, 1.0e-6f); // half-way between the two samples
    EXPECT_NEAR (sum, 1.0f, 1.0e-5f);
}

TEST (Vibrato, DelaySwingsAroundTheBaseDelay)
{
    constexpr double sampleRate = 44100.0;
    auto vibrato = std::make_unique<Vibrato>();
    vibrato->prepare (sampleRate);
    vibrato->setBlockSettings (sampleRate);

    float lowest = vibrato->baseDelay, highest = vibrato->baseDelay;

    // The depth glides from 0, so the first peaks fall short; a full cycle is 69,449 samples.
    for (int n = 0; n < 80000; ++n)
    {
        vibrato->processed ({ 0.0f, 0.0f });
        lowest = std::min (lowest, vibrato->delay.readDelay);
        highest = std::max (highest, vibrato->delay.readDelay);
    }

    // At 44.1 kHz the base of 901.845 samples is 20.45 ms, and the swing of 18.04 samples about
    // 0.41 ms.
    EXPECT_NEAR (highest, 901.845f + 18.04f, 0.05f);
    EXPECT_NEAR (lowest, 901.845f - 18.04f, 0.05f);
}
