#pragma once

#include "StereoSample.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/** A filter state smaller than this (about −600 dBFS) is set to zero once the input is silent.
    Under flush-to-zero such a state no longer decays (its increments underflow), so without
    this the output would hover a hair off zero, around 1e-36, for ever. */
inline constexpr float settleThreshold = 1e-30f;

/** Sets a state below the threshold to +0.0 (−0.0 too: a state at rest is +0.0); true if it
    is then +0.0. */
inline bool settleToZero (float& state) noexcept
{
    if (std::abs (state) < settleThreshold)
        state = 0.0f;
    std::uint32_t bits;
    std::memcpy (&bits, &state, sizeof bits);
    return bits == 0;
}

/** Both channels of a state, as settleToZero. */
inline bool settleToZero (StereoSample& state) noexcept
{
    return settleToZero (state.left) & settleToZero (state.right);
}
