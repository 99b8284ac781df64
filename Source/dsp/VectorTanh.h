#pragma once

#include <cstdint>

/** tanh on four floats at once, within 2 ulp of the exact value, for the drive's soft
    clipper (the library's tanhf works on one value and is several times slower).

    Method: below |x| = 0.625 the Maclaurin series x − x³/3 + 2x⁵/15 − … to the x¹⁹ term
    (the next is under 1e−8 of the value); above it 1 − 2 / (e^2|x| + 1) with the sign put
    back, where e^y is 2^k · e^r after Cody–Waite reduction (|r| ≤ ln 2 / 2) and e^r its
    Taylor polynomial to r⁷ (Muller, "Elementary functions", 3rd ed., 2016, ch. 11). */
namespace vector_tanh
{
/** Four floats side by side (SIMD where the compiler has it). */
using Four = float __attribute__ ((vector_size (16)));
/** Four 32-bit integers side by side, for the bit work. */
using FourBits = std::int32_t __attribute__ ((vector_size (16)));

/** Splat of one float, and of one integer. */
constexpr Four four (float x) noexcept { return Four { x, x, x, x }; }
constexpr FourBits fourBits (std::int32_t x) noexcept { return FourBits { x, x, x, x }; }

/** tanh of each lane; NaN stays NaN. */
inline Four tanh (Four x) noexcept
{
    const FourBits bits = (FourBits) x;
    const FourBits signBit = bits & fourBits (INT32_MIN);
    const Four a = (Four) (bits & fourBits (INT32_MAX));

    // Near zero: the odd series, Horner in x².
    const Four s = x * x;
    Four p = four (-443861162.0f / 1856156927625.0f);
    p = p * s + four (6404582.0f / 10854718875.0f);
    p = p * s + four (-929569.0f / 638512875.0f);
    p = p * s + four (21844.0f / 6081075.0f);
    p = p * s + four (-1382.0f / 155925.0f);
    p = p * s + four (62.0f / 2835.0f);
    p = p * s + four (-17.0f / 315.0f);
    p = p * s + four (2.0f / 15.0f);
    p = p * s + four (-1.0f / 3.0f);
    const Four small = x + x * (p * s);

    // Elsewhere: 1 − 2 / (e^y + 1), y = 2|x| held at 40 (tanh is 1 in float from |x| ≈ 9.01).
    const Four y = a + a < four (40.0f) ? a + a : four (40.0f);
    const FourBits k = __builtin_convertvector (y * four (1.44269504089f) + four (0.5f), FourBits);
    const Four kf = __builtin_convertvector (k, Four);
    const Four r = (y - kf * four (0.693145751953125f)) - kf * four (1.428606765330187e-06f);
    Four e = four (1.0f / 5040.0f);
    e = e * r + four (1.0f / 720.0f);
    e = e * r + four (1.0f / 120.0f);
    e = e * r + four (1.0f / 24.0f);
    e = e * r + four (1.0f / 6.0f);
    e = e * r + four (0.5f);
    e = e * r + four (1.0f);
    e = e * r + four (1.0f);
    e = e * (Four) ((k + fourBits (127)) << 23);
    const Four large = (Four) ((FourBits) (four (1.0f) - four (2.0f) / (e + four (1.0f))) | signBit);

    const Four result = a < four (0.625f) ? small : large;
    return x != x ? x : result;
}
} // namespace vector_tanh
