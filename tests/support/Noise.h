#pragma once

#include <cstddef>
#include <random>
#include <vector>

/** Uniform white noise in −1 … 1, the same for the same seed. */
inline std::vector<float> noise (std::size_t length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (length);

    for (auto& s : samples)
        s = uniform (random);

    return samples;
}
