// The drive's soft clipper: four lanes of tanh, as accurate as the library's one at a time.

#include <gtest/gtest.h>

#include "dsp/VectorTanh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}
} // namespace

// Every 61st positive float from the smallest normal to 30 (the series, the exponential
// form, the switch between them, and saturation), each lane and both signs.
TEST (VectorTanh, WithinTwoUlpOfTheExactValueEverywhere)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    for (auto bits = (std::uint32_t) 0x00800000; fromBits (bits) < 30.0f; bits += 61)
    {
        const float x = fromBits (bits);
        const auto y = vector_tanh::tanh (vector_tanh::Four { x, -x, -x, x });
        const double exact = std::tanh ((double) x);
        const auto rounded = (float) exact;
        const double ulp = (double) std::nextafter (rounded, 2.0f) - (double) rounded;
        const double error = std::abs ((double) y[0] - exact) / ulp;
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
        ASSERT_TRUE (y[1] == -y[0] && y[2] == -y[0] && y[3] == y[0]) << x;
    }
    EXPECT_LE (worst, 2.0) << "at " << worstAt;
}

TEST (VectorTanh, ExtremesSaturateAndNaNStaysNaN)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto y = vector_tanh::tanh (vector_tanh::Four { inf, -1.0e30f, 0.0f, std::nanf ("") });
    EXPECT_EQ (y[0], 1.0f);
    EXPECT_EQ (y[1], -1.0f);
    EXPECT_EQ (y[2], 0.0f);
    EXPECT_TRUE (std::isnan (y[3]));
}
