#pragma once

#include <cstring>

/** The one-pole glide all the processor's smoothers share, evaluated in double. */
inline void glide (float& current, float target) noexcept
{
    current = (float) ((double) current + ((double) target - (double) current) * 0.01);
}

/** True when a glide towards `target` no longer moves `current` at all, not even its sign. */
inline bool glideRests (float current, float target) noexcept
{
    float next = current;
    glide (next, target);
    return std::memcmp (&next, &current, sizeof next) == 0;
}
