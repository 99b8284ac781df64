#include <pffft.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Multiplying a spectrum by that of a unit impulse and transforming back must give
// the frame again: forward, zconvolve_accumulate (with the 1/N scaling) and backward
// all agree on the unordered layout.
TEST (Pffft, RoundTripThroughConvolveAccumulateReproducesAFrame)
{
    constexpr int size = 1024;
    PFFFT_Setup* setup = pffft_new_setup (size, PFFFT_REAL);
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (pffft_simd_size(), 4); // the SSE path, not the scalar fallback

    auto* frame = static_cast<float*> (pffft_aligned_malloc (size * sizeof (float)));
    auto* impulse = static_cast<float*> (pffft_aligned_malloc (size * sizeof (float)));
    auto* product = static_cast<float*> (pffft_aligned_malloc (size * sizeof (float)));
    auto* original = static_cast<float*> (pffft_aligned_malloc (size * sizeof (float)));

    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (int i = 0; i < size; ++i)
    {
        frame[i] = original[i] = uniform (random);
        impulse[i] = i == 0 ? 1.0f : 0.0f;
        product[i] = 0.0f;
    }

    pffft_transform (setup, frame, frame, nullptr, PFFFT_FORWARD);
    pffft_transform (setup, impulse, impulse, nullptr, PFFFT_FORWARD);
    pffft_zconvolve_accumulate (setup, frame, impulse, product, 1.0f / size);
    pffft_transform (setup, product, product, nullptr, PFFFT_BACKWARD);

    float worst = 0.0f;
    for (int i = 0; i < size; ++i)
        worst = std::max (worst, std::abs (product[i] - original[i]));
    EXPECT_LT (worst, 1e-6f);

    for (auto* p : { frame, impulse, product, original })
        pffft_aligned_free (p);
    pffft_destroy_setup (setup);
}
