/*
 * Drives the filters one sample at a time and judges only what comes out: the level in dB at
 * single frequencies, stability with cutoffs beyond half the rate, silence for silence, and
 * separation of the two channels. The level measurement knows nothing of filters; it sees a plain
 * float function that wraps a filter and returns its left output. Filters carry state from sample
 * to sample, so a level is measured on a newly made and prepared filter.
 */
#include <gtest/gtest.h>

#include "dsp/FilterSection.h"
#include "dsp/SVF.h"
#include "dsp/Tone.h"

#include <cmath>
#include <functional>
#include <random>

namespace
{
using Cascade = SVF<StereoSample, 16, (FilterType) 0, false>;
using LowPass = TwoPoleSection<StereoSample, FilterType::lowPass>;
using HighPass = TwoPoleSection<StereoSample, FilterType::highPass>;

constexpr double pi = 3.141592653589793;

// Steady-state level change in dB of a sine at an integer frequency: one second to settle,
// then the sine's projection over one second (a whole number of cycles) out against in.
double levelChangeDb (const std::function<float (float)>& process, double frequency, double sampleRate)
{
    // The rate must be whole as well as the frequency: a partial cycle would leak from the sine
    // sums into the cosine sums and shift the result.
    const auto length = (int) sampleRate;
    double inSin = 0, inCos = 0, outSin = 0, outCos = 0;

    for (int n = 0; n < 2 * length; ++n)
    {
        const double angle = 2.0 * pi * frequency * n / sampleRate;
        const auto x = (float) std::sin (angle);
        const double y = process (x);

        if (n >= length)
        {
            inSin += x * std::sin (angle);
            inCos += x * std::cos (angle);
            outSin += y * std::sin (angle);
            outCos += y * std::cos (angle);
        }
    }

    // Taking sine and cosine sums together gives the amplitude whatever the phase shift, so a
    // filter's delay does not count as loss. The common factor of length / 2 cancels; half the
    // amplitude gives 20 × log10 (0.5) = -6.02 dB.
    return 20.0 * std::log10 (std::hypot (outSin, outCos) / std::hypot (inSin, inCos));
}

template <typename Filter>
std::function<float (float)> leftChannelOf (Filter& filter)
{
    // Holds the filter by reference, so the filter must outlive the returned function, and every
    // call moves its state on.
    return [&filter] (float x) { return filter.processed (StereoSample (x)).left; };
}

template <typename Filter>
void prepare (Filter& filter, double sampleRate, double cutoff)
{
    // The rate arrives last, so prepare() has to work from a cutoff that is already stored.
    filter.setCutoff (cutoff);
    filter.prepare (sampleRate);
}

struct ToneCase { double frequency, expectedDb; };

class ToneLevels : public ::testing::TestWithParam<ToneCase> {};
} // namespace

TEST_P (ToneLevels, At44100)
{
    Tone tone;
    tone.prepare (44100.0);
    EXPECT_NEAR (levelChangeDb (leftChannelOf (tone), GetParam().frequency, 44100.0), GetParam().expectedDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Tone, ToneLevels, ::testing::Values (ToneCase { 20, -4.03 }, ToneCase { 167, -2.72 },
                                                                ToneCase { 525, -2.82 }, ToneCase { 1000, -0.12 },
                                                                ToneCase { 3740, 1.41 }, ToneCase { 15000, 2.46 }));

TEST (Filters, CascadeLevels)
{
    struct Case { double sampleRate, frequency, expectedDb, tolerance; };

    // These levels fit eight Butterworth sections in series with a tan-warped cutoff. At the
    // cutoff that is 8 × -3.01 = -24.08 dB at either rate. For 10 kHz at 96 kHz, tan (π × 10 / 96)
    // / tan (π × 20 / 96) = 0.4425, and 8 × 10 × log10 (1 + 0.4425⁴) = 1.31 dB of loss.
    for (const auto& c : { Case { 44100, 20000, -24.08, 0.01 }, Case { 96000, 20000, -24.08, 0.01 },
                           Case { 96000, 10000, -1.31, 0.01 }, Case { 96000, 30000, -95.2, 0.05 } })
    {
        Cascade cascade;
        prepare (cascade, c.sampleRate, 20000.0);
        EXPECT_NEAR (levelChangeDb (leftChannelOf (cascade), c.frequency, c.sampleRate), c.expectedDb, c.tolerance)
            << c.frequency << " Hz at " << c.sampleRate << " Hz";
    }
}

TEST (Filters, ButterworthSectionsAreThreeDecibelsDownAtTheCutoff)
{
    for (const double sampleRate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const double cutoff : { 20.0, 1000.0, 5000.0 })
        {
            LowPass lowPass;
            HighPass highPass;
            prepare (lowPass, sampleRate, cutoff);
            prepare (highPass, sampleRate, cutoff);
            // -3.0103 dB is 10 × log10 (0.5), half the power. 5 kHz at 22.05 kHz is the demanding
            // case: so near to Nyquist, a cutoff not warped by tan would miss this tolerance.
            EXPECT_NEAR (levelChangeDb (leftChannelOf (lowPass), cutoff, sampleRate), -3.0103, 0.005) << cutoff << " at " << sampleRate;
            EXPECT_NEAR (levelChangeDb (leftChannelOf (highPass), cutoff, sampleRate), -3.0103, 0.005) << cutoff << " at " << sampleRate;
        }
    }
}

// A cutoff at or above half the rate (20 kHz at 22.05 kHz) is held at 0.49 × rate, so the
// sections stay stable: an impulse dies away and DC passes the low-pass at unity.
TEST (Filters, CutoffsAboveNyquistAreHeldBelowIt)
{
    for (const double sampleRate : { 22050.0, 32000.0, 44100.0, 192000.0 })
    {
        const double cutoff = 20000.0 * sampleRate / 22050.0 + 1.0; // above Nyquist at every rate
        LowPass lowPass;
        HighPass highPass;
        Cascade cascade;
        prepare (lowPass, sampleRate, cutoff);
        prepare (highPass, sampleRate, cutoff);
        prepare (cascade, sampleRate, cutoff);

        // About 31.8 at every rate. The tangent grows without bound towards 0.5 × rate and turns
        // negative beyond it, hence the limit.
        EXPECT_FLOAT_EQ (lowPass.g, (float) std::tan (pi * 0.49)) << sampleRate;
        // The request is stored as given; the limit shows in g alone.
        EXPECT_EQ (lowPass.cutoff, (float) cutoff);

        float lastLow = 0, lastHigh = 0, lastCascade = 0;

        for (int n = 0; n < 4000; ++n)
        {
            lastLow = lowPass.processed (1.0f).left;
            lastHigh = highPass.processed (n == 0 ? 1.0f : 0.0f).left;
            lastCascade = cascade.processed (1.0f).left;
        }

        EXPECT_NEAR (lastLow, 1.0f, 1.0e-4f) << sampleRate;
        EXPECT_NEAR (lastHigh, 0.0f, 1.0e-6f) << sampleRate;
        EXPECT_NEAR (lastCascade, 1.0f, 1.0e-4f) << sampleRate;
    }
}

TEST (Filters, ZeroInZeroOut)
{
    Tone tone;
    Cascade cascade;
    LowPass lowPass;
    HighPass highPass;
    tone.prepare (44100.0);
    prepare (cascade, 44100.0, 20000.0);
    prepare (lowPass, 44100.0, 1000.0);
    prepare (highPass, 44100.0, 20.0);

    for (int n = 0; n < 1000; ++n)
    {
        // Exact comparison is right here: zero state and zero input only ever make zeros, so even
        // a tiny constant added inside a filter would fail.
        ASSERT_EQ (tone.processed ({}), StereoSample {});
        ASSERT_EQ (cascade.processed ({}), StereoSample {});
        ASSERT_EQ (lowPass.processed ({}), StereoSample {});
        ASSERT_EQ (highPass.processed ({}), StereoSample {});
    }
}

// Running (L, R) together gives bit for bit what (L, 0) and (0, R) give on their own.
TEST (Filters, ChannelsNeverMix)
{
    const auto expectSeparate = [] (auto makeFilter)
    {
        // Three separate filters from the same recipe start in equal states, which the bitwise
        // comparison depends on. A failed ASSERT leaves only this lambda, so the next filter type
        // is still checked.
        auto both = makeFilter(), leftOnly = makeFilter(), rightOnly = makeFilter();
        std::mt19937 random (11);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        for (int n = 0; n < 4096; ++n)
        {
            const float l = uniform (random), r = uniform (random);
            const auto y = both.processed ({ l, r });
            const auto yl = leftOnly.processed ({ l, 0.0f });
            const auto yr = rightOnly.processed ({ 0.0f, r });
            ASSERT_EQ (y.left, yl.left);
            ASSERT_EQ (y.right, yr.right);
            ASSERT_EQ (yl.right, 0.0f);
            ASSERT_EQ (yr.left, 0.0f);
        }
    };

    expectSeparate ([] { Tone t; t.prepare (44100.0); return t; });
    expectSeparate ([] { Cascade c; prepare (c, 48000.0, 5000.0); return c; });
}
