#pragma once

#include "StereoSample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

/** A multi-channel fractional delay line (third-order Lagrange interpolation) that keeps
    the delay time it reads at, so the owner can set it once and pop every channel with it.

    Method: a circular buffer written backwards, as juce::dsp::DelayLine lays it out, with
    the same arithmetic sample for sample; Lagrange interpolation after Laakso et al.,
    "Splitting the unit delay", IEEE Signal Processing Magazine 13 (1), 1996. It lives in
    this header so the sample loop inlines it and wraps its indices without division. */
class SmoothedDelay
{
public:
    /** Samples beyond the usable delay that a Lagrange3rd read touches: it reads taps
        d − 1 … d + 2, and taps past the line's end wrap onto the newest samples. */
    static constexpr int interpolationMargin = 2;

    /** Delay in samples used for every read; a negative value keeps the previous delay. */
    float readDelay = 0.0f;

    /** Prepares numChannels channels that can delay by up to one second of samples. */
    void prepare (double sampleRate, int numChannels)
    {
        usableDelay = (float) (int) sampleRate;
        totalSize = std::max (4, (int) sampleRate + interpolationMargin + 1);
        buffer.assign ((size_t) std::max (0, numChannels) * (size_t) totalSize, 0.0f);
        writePos.assign ((size_t) std::max (0, numChannels), 0);
        readPos.assign ((size_t) std::max (0, numChannels), 0);
        setDelay (0.0f);
    }

    /** Silences every channel and rewinds the read and write positions. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);
    }

    /** Pushes x into a channel and returns that channel read `readDelay` samples back;
        delays beyond one second are held at one second so the read never wraps. */
    __attribute__ ((always_inline)) float processed (int channel, float x) noexcept
    {
        if (readDelay >= 0.0f)
            setDelay (std::min (readDelay, usableDelay));

        auto* samples = buffer.data() + (size_t) channel * (size_t) totalSize;
        auto& write = writePos[(size_t) channel];
        samples[write] = x;
        write = stepBack (write);

        auto& read = readPos[(size_t) channel];
        const auto taps = tapsFrom (read);
        read = stepBack (read);
        return interpolated (samples, taps);
    }

    /** Both channels of a two-channel line at once, each exactly as processed (channel, x):
        the channels share their positions and the taps' indices. */
    __attribute__ ((always_inline)) StereoSample processed (StereoSample x) noexcept
    {
        if (readDelay >= 0.0f)
            setDelay (std::min (readDelay, usableDelay));

        auto* left = buffer.data();
        auto* right = left + totalSize;
        const int write = writePos[0];
        left[write] = x.left;
        right[write] = x.right;
        writePos[0] = writePos[1] = stepBack (write);

        const auto taps = tapsFrom (readPos[0]);
        readPos[0] = readPos[1] = stepBack (readPos[0]);
        return { interpolated (left, taps), interpolated (right, taps) };
    }

    /** Advances every channel over `count` zeros pushed into a line that holds only zeros
        (the reads give zeros), reading at `readDelay` as processed() would. */
    void skipZeros (int count) noexcept
    {
        if (readDelay >= 0.0f)
            setDelay (std::min (readDelay, usableDelay));
        const int steps = count % totalSize;
        for (auto* positions : { &writePos, &readPos })
            for (auto& position : *positions)
                position = position >= steps ? position - steps : position + totalSize - steps;
    }

    /** Samples each channel holds: after this many pushes of one value it holds nothing else. */
    int length() const noexcept { return totalSize; }

    /** The delay the last read used, in samples. */
    float getDelay() const noexcept { return delay; }

private:
    /** The position before `position` in the circular buffer. */
    int stepBack (int position) const noexcept { return (position == 0 ? totalSize : position) - 1; }

    /** The four taps a read at `read` uses, wrapped into the line. */
    __attribute__ ((always_inline)) std::array<int, 4> tapsFrom (int read) const noexcept
    {
        const int first = read + delayInt;
        if (first + 3 < totalSize)
            return { first, first + 1, first + 2, first + 3 };
        return { first % totalSize, (first + 1) % totalSize, (first + 2) % totalSize, (first + 3) % totalSize };
    }

    /** The Lagrange sum over the taps of one channel's samples. */
    __attribute__ ((always_inline)) float interpolated (const float* samples, const std::array<int, 4>& taps) const noexcept
    {
        return samples[taps[0]] * weights[0] + delayFrac * (samples[taps[1]] * weights[1] + samples[taps[2]] * weights[2] + samples[taps[3]] * weights[3]);
    }

    /** Splits a delay into the whole samples and fraction the Lagrange taps use; the
        fraction stays within 1 … 2 so the four taps sit around it. */
    void setDelay (float newDelay) noexcept
    {
        if (newDelay == delay)
            return;
        delay = std::clamp (newDelay, 0.0f, (float) (totalSize - 1));
        delayInt = (int) std::floor (delay);
        delayFrac = delay - (float) delayInt;
        if (delayInt >= 1)
        {
            delayFrac++;
            delayInt--;
        }
        weights = weightsFor (delayFrac);
    }

    /** The Lagrange weights of the four taps for a fraction (the last three are later
        scaled by the fraction itself). */
    static std::array<float, 4> weightsFor (float fraction) noexcept
    {
        const float d1 = fraction - 1.f, d2 = fraction - 2.f, d3 = fraction - 3.f;
        return { -d1 * d2 * d3 / 6.f, d2 * d3 * 0.5f, -d1 * d3 * 0.5f, d1 * d2 / 6.f };
    }

    /** Longest delay whose interpolation taps all lie inside the line. */
    float usableDelay = 0.0f;
    /** Length of each channel's circular buffer. */
    int totalSize = 4;
    /** Every channel's samples, one block of totalSize after another. */
    std::vector<float> buffer;
    /** Per channel: where the next sample is written and where the next read starts. */
    std::vector<int> writePos, readPos;
    /** The delay in samples, and its whole and fractional parts as the taps use them. */
    float delay = -1.0f;
    int delayInt = 0;
    float delayFrac = 0.0f;
    /** weightsFor (delayFrac), worked out when the delay changes rather than on every read. */
    std::array<float, 4> weights = weightsFor (0.0f);
};
