#include "dsp/ButterworthLowpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
double levelDb (double rate, double cutoff, double frequency)
{
    ButterworthLowpass<float, 16> filter;
    filter.prepare (rate, cutoff);
    const int length = (int) rate / 2;
    double in = 0, out = 0;
    for (int n = 0; n < length; ++n)
    {
        const float x = (float) std::sin (2.0 * 3.141592653589793 * frequency * n / rate);
        const float y = filter.processed (x);
        if (n >= length / 2)
        {
            in += (double) x * x;
            out += (double) y * y;
        }
    }
    return 10.0 * std::log10 (out / in);
}

TEST (ButterworthLowpass, FlatPassBandThreeDecibelsAtCutoffSteepAbove)
{
    for (double rate : { 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        EXPECT_NEAR (levelDb (rate, 20000.0, 1000.0), 0.0, 0.01);
        EXPECT_NEAR (levelDb (rate, 20000.0, 10000.0), 0.0, 0.05);
        EXPECT_NEAR (levelDb (rate, 20000.0, 20000.0), -3.01, 0.1);
        EXPECT_LT (levelDb (rate, 20000.0, 30000.0), -50.0);
    }
    // A cutoff above what the rate can carry is held below Nyquist and stays stable.
    EXPECT_TRUE (std::isfinite (levelDb (22050.0, 20000.0, 5000.0)));
    EXPECT_NEAR (levelDb (22050.0, 20000.0, 1000.0), 0.0, 0.05);
}
} // namespace

// The stereo form runs both channels side by side in one register; each channel must come
// out exactly as the same filter on that channel alone.
TEST (ButterworthLowpass, StereoGivesEachChannelExactlyAsAlone)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        ButterworthLowpass<StereoSample, 16> stereo;
        ButterworthLowpass<float, 16> left, right;
        for (auto* f : { &left, &right })
            f->prepare (rate, 20000.0);
        stereo.prepare (rate, 20000.0);

        for (int n = 0; n < 4000; ++n)
        {
            const float l = (float) std::sin (0.3 * n) + (n % 97 == 0 ? 4.0f : 0.0f);
            const float r = (float) std::cos (0.011 * n * n);
            const auto y = stereo.processed ({ l, r });
            ASSERT_EQ (y.left, left.processed (l)) << rate << " " << n;
            ASSERT_EQ (y.right, right.processed (r)) << rate << " " << n;
        }
    }
}

// The block form runs every section at once, a section per step behind the one below; each
// block must come out exactly as sample by sample, however the blocks are cut.
TEST (ButterworthLowpass, BlockFormGivesTheSamplesOfTheSampleForm)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const int count : { 1, 2, 7, 8, 9, 64 })
        {
            ButterworthLowpass<StereoSample, 16> single, block;
            single.prepare (rate, 20000.0);
            block.prepare (rate, 20000.0);

            std::vector<StereoSample> samples;
            for (int n = 0; n < 40 * count + 3; ++n)
                samples.push_back ({ (float) std::sin (0.3 * n) + (n % 97 == 0 ? 4.0f : 0.0f), (float) std::cos (0.011 * n * n) });

            auto expected = samples;
            for (auto& s : expected)
                s = single.processed (s);
            for (int start = 0; start < (int) samples.size(); start += count)
                block.processAll (samples.data() + start, std::min (count, (int) samples.size() - start));

            for (size_t n = 0; n < samples.size(); ++n)
                ASSERT_EQ (samples[n], expected[n]) << rate << " Hz, count " << count << ", sample " << n;
            // The states carry on alike too.
            EXPECT_EQ (block.processed ({ 1.0f, -1.0f }), single.processed ({ 1.0f, -1.0f }));
        }
}
