#include "dsp/ButterworthLowpass.h"

#include <gtest/gtest.h>

#include <cmath>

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
