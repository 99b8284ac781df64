#pragma once

#include "chain/Silence.h"
#include "dsp/FilterSection.h"
#include "dsp/VectorTanh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

/** Saturates the wet signal and colours it with a fixed set of 25 harmonics: a tanh soft
    clipper, a Chebyshev-polynomial shaper, a 2.6 Hz high-pass that removes the shaper's
    DC offset and a level compensation that follows the drive. Both channels alike.

    Method: harmonic synthesis with Chebyshev polynomials of the first kind, T(n)(cos θ) =
    cos nθ (Le Brun, "Digital waveshaping synthesis", J. Audio Eng. Soc. 27 (4), 1979). */
struct DriveStage
{
    /** Number of harmonics the shaper synthesises. */
    static constexpr int harmonics = 25;

    /** Level of harmonic n (index n − 1) in dB. */
    static constexpr std::array<double, harmonics> harmonicLevelsDb {
        0.0,    -27.1,  -28.8,  -36.9,  -52.9,  -64.5,  -69.3,  -81.2,  -84.9,
        -86.2,  -92.0,  -85.6,  -89.6,  -105.9, -91.7,  -90.9,  -109.1, -94.0,
        -96.0,  -110.8, -101.6, -111.1, -130.0, -116.2, -120.0
    };

    /** The "Drive" setting, 1 … 50. */
    double driveAmount = 1.0;
    /** Weights of the even (index 0) and odd (index 1) harmonic orders. */
    double harmonicWeights[2] { 6.0, 1.0 };
    /** Linear level of harmonic n at index n − 1. */
    float chebyshevCoefficients[harmonics] {};
    /** High-pass at 2.6 Hz that removes the shaper's DC offset. */
    TwoPoleSection<StereoSample, FilterType::highPass> dcBlocker;
    /** compensationGain() for `driveAmount`, cached by setDrive so the sample loop skips the division. */
    float compensation = compensationGain();

    /** Fills the harmonic table and tunes the DC blocker for the sample rate; the DC
        blocker's state is kept. */
    void prepare (double sampleRate) noexcept
    {
        for (int i = 0; i < harmonics; ++i)
            chebyshevCoefficients[i] = (float) std::pow (10.0, harmonicLevelsDb[(size_t) i] / 20.0);

        dcBlocker.cutoff = 2.6f;
        dcBlocker.prepare (sampleRate);
    }

    /** Sets the DC blocker where silence leaves it: not at zero, the shaper's offset holds it. */
    void restOnSilence() noexcept
    {
        dcBlocker.s1 = {};
        dcBlocker.s2 = shaped (StereoSample {});
    }

    /** True when a run of zeros through each of the three code paths (four, two and one
        sample) gives zeros and leaves every bit of the blocker's states as it was. The states
        are compared field by field (padding bytes are never set); processing writes nothing else. */
    bool restsOnSilence() const noexcept
    {
        auto sameBits = [] (StereoSample a, StereoSample b)
        {
            return silence::bitsOf (a.left) == silence::bitsOf (b.left) && silence::bitsOf (a.right) == silence::bitsOf (b.right);
        };
        for (const int count : { 1, 2, 4 })
        {
            DriveStage copy = *this;
            StereoSample samples[4] {};
            copy.processAll (samples, count);
            if (! sameBits (copy.dcBlocker.s1, dcBlocker.s1) || ! sameBits (copy.dcBlocker.s2, dcBlocker.s2)
                || silence::heardIn (samples, count))
                return false;
        }
        return true;
    }

    /** Sets the drive (the owner does this every block), held within 1 … 50. */
    void setDrive (double drive) noexcept
    {
        driveAmount = std::clamp (drive, 1.0, 50.0);
        compensation = compensationGain();
    }

    /** The Chebyshev shaper on a clipped value t (−1 … 1), before the DC blocker; on
        float or on both channels of a StereoSample at once. */
    template <typename T>
    T shaped (T t) const noexcept
    {
        const float evenWeight = (float) harmonicWeights[0];
        const float oddWeight = (float) harmonicWeights[1];
        const T twoT = 2.0f * t;

        T previous = 1.0f; // T(n − 2)
        T current = t;     // T(n − 1)
        T y = chebyshevCoefficients[0] * current;

        for (int n = 2; n <= harmonics; ++n)
        {
            const T next = twoT * current - previous;
            previous = current;
            current = next;
            const float weight = (n % 2 == 0) ? evenWeight : oddWeight;
            y += chebyshevCoefficients[n - 1] * weight * current;
        }

        return y;
    }

    /** Four values side by side (SIMD where the compiler has it). */
    using Four = vector_tanh::Four;

    /** The shaper on N × 4 clipped values at once, in place, with the weighted coefficients;
        the N recurrences are independent, so they overlap. */
    template <std::size_t N>
    static void shapedFours (Four (&t)[N], const float (&weighted)[harmonics]) noexcept
    {
        Four twoT[N], previous[N], current[N], y[N];
        for (std::size_t v = 0; v < N; ++v)
        {
            twoT[v] = t[v] + t[v];
            previous[v] = Four { 1.0f, 1.0f, 1.0f, 1.0f };
            current[v] = t[v];
            y[v] = weighted[0] * current[v];
        }

        for (int n = 2; n <= harmonics; ++n)
            for (std::size_t v = 0; v < N; ++v)
            {
                const Four next = twoT[v] * current[v] - previous[v];
                previous[v] = current[v];
                current[v] = next;
                y[v] += weighted[n - 1] * current[v];
            }

        for (std::size_t v = 0; v < N; ++v)
            t[v] = y[v];
    }

    /** Output gain for the current drive: 1 / v with v rising linearly from 0.143, held at 0.2 or more. */
    float compensationGain() const noexcept
    {
        const double v = (driveAmount - 1.0) * 2.0408163265306123 * 6.98232404077 * 0.01 + 0.143;
        return (float) std::max (0.2, 1.0 / v);
    }

    /** Drives `count` stereo samples in place, each exactly as processed() would in turn;
        the shaper, which keeps no state, runs on four stereo samples at once. */
    void processAll (StereoSample* samples, int count) noexcept
    {
        int c = 0;
        for (; c + 1 < count; c += 2)
            clipInPlace (samples + c, 2);
        if (c < count)
            clipInPlace (samples + c, 1);

        // The same products as shaped(): each coefficient times its order's weight, then the value.
        float weighted[harmonics];
        weighted[0] = chebyshevCoefficients[0];
        for (int n = 2; n <= harmonics; ++n)
            weighted[n - 1] = chebyshevCoefficients[n - 1] * (float) harmonicWeights[n % 2 == 0 ? 0 : 1];

        int i = 0;
        for (; i + 3 < count; i += 4)
            shapeInPlace<2> (samples + i, weighted);
        for (; i + 1 < count; i += 2)
            shapeInPlace<1> (samples + i, weighted);
        if (i < count)
            samples[i] = shaped (samples[i]);

        for (int j = 0; j < count; ++j)
            samples[j] = dcBlocker.processed (samples[j]) * compensation;
    }

    /** The soft clipper on one or two stereo samples in place, four values at once. */
    void clipInPlace (StereoSample* samples, int count) const noexcept
    {
        const auto second = count > 1 ? samples[1] : StereoSample {};
        const Four x = Four { samples[0].left, samples[0].right, second.left, second.right } * 0.5f * 0.32337498664855957f * (float) driveAmount;
        const Four y = vector_tanh::tanh (x);
        samples[0] = { y[0], y[1] };
        if (count > 1)
            samples[1] = { y[2], y[3] };
    }

    /** shapedFours on the 2 × N stereo samples from `samples`. */
    template <std::size_t N>
    static void shapeInPlace (StereoSample* samples, const float (&weighted)[harmonics]) noexcept
    {
        Four values[N];
        for (std::size_t v = 0; v < N; ++v)
            values[v] = Four { samples[2 * v].left, samples[2 * v].right, samples[2 * v + 1].left, samples[2 * v + 1].right };
        shapedFours (values, weighted);
        for (std::size_t v = 0; v < N; ++v)
        {
            samples[2 * v] = StereoSample { values[v][0], values[v][1] };
            samples[2 * v + 1] = StereoSample { values[v][2], values[v][3] };
        }
    }

    /** Drives one stereo sample. */
    StereoSample processed (StereoSample wet) noexcept
    {
        clipInPlace (&wet, 1);
        return dcBlocker.processed (shaped (wet)) * compensation;
    }
};
