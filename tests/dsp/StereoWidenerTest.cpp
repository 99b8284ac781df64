/*
 * Checks a widener that leaves the mid (half the sum of the channels) alone, enlarges their
 * difference and adds a delayed copy of that difference. Expected outputs are worked out from the
 * inputs, which pins down both the gains and the delay.
 */
#include <gtest/gtest.h>

#include "dsp/StereoWidener.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Counted in samples, not time: about 10.1 ms at 44.1 kHz but 2.3 ms at 192 kHz.
constexpr int widenerDelay = 444;

std::unique_ptr<StereoWidener> preparedWidener (double sampleRate)
{
    auto widener = std::make_unique<StereoWidener>();
    widener->prepare (sampleRate);
    widener->setParameters (100.0f, 0.75f);
    return widener;
}
} // namespace

TEST (StereoWidener, EqualChannelsPassUnchanged)
{
    auto widener = preparedWidener (44100.0);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (int n = 0; n < 4000; ++n)
    {
        const float x = uniform (random);
        // Exact, since L − R is 0 and (x + x) × 0.5 gives back x without rounding.
        ASSERT_EQ (widener->processed ({ x, x }), StereoSample (x, x)) << n;
    }
}

// Before the delayed copy arrives the output is mid ± 0.75 × (L − R); at sample 444 it
// arrives, at every sample rate.
TEST (StereoWidener, DelayedCopyArrivesAfter444SamplesAtEveryRate)
{
    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto widener = preparedWidener (sampleRate);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        for (int n = 0; n < widenerDelay; ++n)
        {
            const float l = uniform (random), r = uniform (random);
            const auto y = widener->processed ({ l, r });
            const float mid = (l + r) * 0.5f;
            ASSERT_NEAR (y.left, mid + 0.75f * (l - r), 1.0e-6f) << n << " at " << sampleRate;
            ASSERT_NEAR (y.right, mid - 0.75f * (l - r), 1.0e-6f) << n << " at " << sampleRate;
        }

        // Drops the noise stored above, which would otherwise come out during the impulse run.
        widener->reset();
        std::vector<float> left;

        for (int n = 0; n <= widenerDelay; ++n)
            left.push_back (widener->processed ({ n == 0 ? 1.0f : 0.0f, 0.0f }).left);

        // Starts at 1 because sample 0 carries the direct impulse, 0.5 + 0.75 = 1.25.
        for (int n = 1; n < widenerDelay; ++n)
            ASSERT_EQ (left[(size_t) n], 0.0f) << n << " at " << sampleRate;

        EXPECT_GT (std::abs (left[widenerDelay]), 0.3f) << sampleRate;
    }
}

// Side-only input well below 5 kHz: left ≈ 1.5 × L + 1.125 × (L 444 samples earlier).
TEST (StereoWidener, SideSignalIsEnlargedWithItsDelayedCopy)
{
    constexpr double sampleRate = 44100.0, frequency = 100.0;
    auto widener = preparedWidener (sampleRate);
    const auto input = [] (int n) { return (float) std::sin (2.0 * 3.141592653589793 * frequency * n / sampleRate); };

    for (int n = 0; n < 20000; ++n)
    {
        const float l = input (n);
        const auto y = widener->processed ({ l, -l });

        if (n >= 10000)
        {
            // With R = -L the mid is 0 and L − R is 2 × L, so the direct part is 0.75 × 2 = 1.5
            // times L; the copy adds 0.75 of that, 1.125.
            const float expected = 1.5f * l + 1.125f * input (n - widenerDelay);
            ASSERT_NEAR (y.left, expected, 0.015f) << n;
            ASSERT_EQ (y.right, -y.left) << n;
        }
    }
}
