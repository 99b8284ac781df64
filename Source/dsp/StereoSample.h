#pragma once

/** A left/right pair of floats that the DSP blocks pass by value, so that one call
    handles both channels with the same coefficients. Arithmetic is element-wise and a
    float operand applies to both channels. */
struct StereoSample
{
    /** Channel 0. */
    float left = 0.0f;
    /** Channel 1. */
    float right = 0.0f;

    constexpr StereoSample() = default;
    /** Both channels set to one value; implicit so that scalar code reads the same on either type. */
    constexpr StereoSample (float both) noexcept : left (both), right (both) {}
    constexpr StereoSample (float l, float r) noexcept : left (l), right (r) {}

    constexpr StereoSample& operator+= (StereoSample o) noexcept { left += o.left; right += o.right; return *this; }
    constexpr StereoSample& operator-= (StereoSample o) noexcept { left -= o.left; right -= o.right; return *this; }
    constexpr StereoSample& operator*= (StereoSample o) noexcept { left *= o.left; right *= o.right; return *this; }
    constexpr StereoSample& operator/= (StereoSample o) noexcept { left /= o.left; right /= o.right; return *this; }

    constexpr bool operator== (StereoSample o) const noexcept { return left == o.left && right == o.right; }
    constexpr bool operator!= (StereoSample o) const noexcept { return ! (*this == o); }
};

constexpr StereoSample operator- (StereoSample a) noexcept { return { -a.left, -a.right }; }

constexpr StereoSample operator+ (StereoSample a, StereoSample b) noexcept { return { a.left + b.left, a.right + b.right }; }
constexpr StereoSample operator- (StereoSample a, StereoSample b) noexcept { return { a.left - b.left, a.right - b.right }; }
constexpr StereoSample operator* (StereoSample a, StereoSample b) noexcept { return { a.left * b.left, a.right * b.right }; }
constexpr StereoSample operator/ (StereoSample a, StereoSample b) noexcept { return { a.left / b.left, a.right / b.right }; }

constexpr StereoSample operator+ (StereoSample a, float b) noexcept { return { a.left + b, a.right + b }; }
constexpr StereoSample operator- (StereoSample a, float b) noexcept { return { a.left - b, a.right - b }; }
constexpr StereoSample operator* (StereoSample a, float b) noexcept { return { a.left * b, a.right * b }; }
constexpr StereoSample operator/ (StereoSample a, float b) noexcept { return { a.left / b, a.right / b }; }

constexpr StereoSample operator+ (float a, StereoSample b) noexcept { return { a + b.left, a + b.right }; }
constexpr StereoSample operator- (float a, StereoSample b) noexcept { return { a - b.left, a - b.right }; }
constexpr StereoSample operator* (float a, StereoSample b) noexcept { return { a * b.left, a * b.right }; }
constexpr StereoSample operator/ (float a, StereoSample b) noexcept { return { a / b.left, a / b.right }; }
