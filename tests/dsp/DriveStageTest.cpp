/*
 * Pins the drive stage to reference numbers and to its own sample-by-sample output. Each test gets
 * a freshly prepared stage, and where the drive matters it is set after preparing and before any
 * audio runs. Some tests read the coefficients, gain and filter values directly; the others feed
 * stereo samples through, where filter state carries from call to call, so the order of samples is
 * part of what is checked.
 */
#include <gtest/gtest.h>

#include "DriveStage.h"

#include <cmath>
#include <vector>

namespace
{
DriveStage preparedDrive (double sampleRate = 44100.0)
{
    DriveStage drive;
    drive.prepare (sampleRate);
    return drive;
}
} // namespace

TEST (DriveStage, HarmonicTableHoldsTheListedLevels)
{
    // The array takes its size from the stage: fewer harmonics than the 25 values would not
    // compile, more would be compared with zero.
    const float listed[DriveStage::harmonics] {
        1.0f,           0.0441570431f,  0.0363078043f,  0.0142889395f,  0.00226464425f,
        0.000595662161f, 0.000342767773f, 8.70963559e-05f, 5.6885292e-05f, 4.89778831e-05f,
        2.51188649e-05f, 5.24807474e-05f, 3.31131123e-05f, 5.06990727e-06f, 2.6001595e-05f,
        2.85101833e-05f, 3.50751884e-06f, 1.99526239e-05f, 1.58489311e-05f, 2.88403157e-06f,
        8.31763737e-06f, 2.78612106e-06f, 3.16227755e-07f, 1.54881661e-06f, 1e-06f
    };

    const auto drive = preparedDrive();

    for (int i = 0; i < DriveStage::harmonics; ++i)
        EXPECT_EQ (drive.chebyshevCoefficients[i], listed[i]) << "harmonic " << i + 1;
}

TEST (DriveStage, ShaperIsAsymmetric)
{
    const auto drive = preparedDrive();
    // A non-zero result for zero input is the offset that the DC blocker test relies on. An odd
    // curve would give opposite values at 0.5 and -0.5, but these sum to about -0.344.
    EXPECT_FLOAT_EQ (drive.shaped (0.0f), -0.18220817f);
    EXPECT_FLOAT_EQ (drive.shaped (0.5f), 0.29309815f);
    EXPECT_FLOAT_EQ (drive.shaped (-0.5f), -0.63679022f);
}

TEST (DriveStage, CompensationFollowsTheDrive)
{
    struct Case { double drive; float gain, tolerance; };

    // Gain times drive stays near 7: 0.7015 x 10 = 7.015 and 0.2807 x 25 = 7.0175. At 36 that
    // would give about 0.195, so the floor of 0.2 applies, and zero tolerance demands it exactly.
    for (const auto& c : { Case { 1.0, 6.993007f, 1.0e-6f }, Case { 10.0, 0.7015f, 1.0e-4f },
                           Case { 25.0, 0.2807f, 1.0e-4f }, Case { 35.0, 0.2005f, 1.0e-4f },
                           Case { 36.0, 0.2f, 0.0f }, Case { 50.0, 0.2f, 0.0f } })
    {
        auto drive = preparedDrive();
        drive.setDrive (c.drive);
        EXPECT_NEAR (drive.compensation, c.gain, c.tolerance) << "Drive " << c.drive;
    }
}

// Silence in: the shaper's offset, scaled by the compensation, leaves the DC blocker as a
// step that then dies away with the 2.6 Hz high-pass; both channels alike.
TEST (DriveStage, DcBlockerRemovesTheShapersOffset)
{
    constexpr double sampleRate = 48000.0;
    auto drive = preparedDrive (sampleRate);
    drive.setDrive (1.0);

    const auto first = drive.processed ({});
    // Must be the very first sample: with the filter state still zero, the high-pass output is its
    // input, about -1.274, divided by 1 + g(g + k).
    EXPECT_NEAR (first.left, -0.18220817f * 6.993007f / (1.0f + drive.dcBlocker.g * (drive.dcBlocker.g + drive.dcBlocker.k)), 1.0e-6f);
    EXPECT_EQ (first.left, first.right);

    StereoSample last;

    for (int n = 0; n < (int) sampleRate * 2; ++n)
        last = drive.processed ({});

    EXPECT_LT (std::abs (last.left), 1.0e-4f);
    EXPECT_EQ (last.left, last.right);
}

TEST (DriveStage, OutputStaysBoundedForAnyInput)
{
    auto drive = preparedDrive();
    drive.setDrive (50.0);

    // One stage takes the whole list, so the closing 0 and 1 also show that the extremes left no
    // infinity or NaN in the filter state. Squaring 1e30 already overflows a float.
    for (const float x : { 1.0e6f, -1.0e6f, 1.0e30f, -1.0e30f, 0.0f, 1.0f })
    {
        const auto y = drive.processed ({ x, -x });
        EXPECT_TRUE (std::isfinite (y.left) && std::isfinite (y.right)) << x;
        EXPECT_LT (std::abs (y.left), 5.0f) << x;
    }
}

// The block form runs the shaper on four stereo samples at once; it must give every sample
// exactly as the one-at-a-time form does, odd counts and other weights included.
TEST (DriveStage, BlockFormGivesTheSamplesOfTheSampleForm)
{
    // Counts of 1 and 2 never fill a group of four, 7 leaves three over, and 4 and 64 divide
    // evenly.
    for (const int count : { 1, 2, 4, 7, 64 })
        for (const double drive : { 1.0, 10.0, 50.0 })
        {
            auto single = preparedDrive (96000.0), block = preparedDrive (96000.0);
            single.setDrive (drive);
            block.setDrive (drive);
            single.harmonicWeights[0] = block.harmonicWeights[0] = 6.0;
            single.harmonicWeights[1] = block.harmonicWeights[1] = 1.5;

            std::vector<StereoSample> samples;
            // Peaks of 3 and 2 drive the shaper beyond ±1, with different signals left and right
            // so that swapped channels would show.
            for (int n = 0; n < 3 * count; ++n)
                samples.push_back ({ 3.0f * std::sin (0.37f * (float) n), -2.0f * std::cos (0.11f * (float) n) });

            auto expected = samples;
            for (auto& s : expected)
                s = single.processed (s);
            // Three consecutive blocks make the filter state cross block boundaries.
            for (int start = 0; start < 3 * count; start += count)
                block.processAll (samples.data() + start, count);

            for (size_t n = 0; n < samples.size(); ++n)
                ASSERT_EQ (samples[n], expected[n]) << "count " << count << ", drive " << drive << ", sample " << n;
        }
}
