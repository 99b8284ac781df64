#pragma once

#include "dsp/StereoSample.h"

#include <cstdint>
#include <cstring>

/** Exact silence as the idle path counts it: every value +0.0. −0.0 and the tiniest values
    (denormals included) count as heard, so a stage never skips what it would have computed. */
namespace silence
{
/** The bits of one float. */
inline std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** True unless all `count` values are +0.0. */
inline bool heardIn (const float* values, int count) noexcept
{
    std::uint32_t bits = 0;
    for (int n = 0; n < count; ++n)
        bits |= bitsOf (values[n]);
    return bits != 0;
}

/** True unless both channels of all `count` samples are +0.0. */
inline bool heardIn (const StereoSample* samples, int count) noexcept
{
    std::uint32_t bits = 0;
    for (int n = 0; n < count; ++n)
        bits |= bitsOf (samples[n].left) | bitsOf (samples[n].right);
    return bits != 0;
}
} // namespace silence
