#pragma once

#include "StereoSample.h"

#include <algorithm>
#include <vector>

/** A delay by a whole number of samples (of a float or a StereoSample): one store and one
    load per sample, for a path that must stay sample-aligned and flat (no interpolation to
    dull it).

    Method: a circular buffer of a power-of-two length, indexed with a mask. */
template <typename Sample>
class WholeSampleDelay
{
public:
    /** Sizes the line for delays of up to `maxDelay` samples and silences it. */
    void prepare (int maxDelay)
    {
        std::size_t size = 1;
        while (size < (std::size_t) std::max (0, maxDelay) + 1)
            size *= 2;
        buffer.assign (size, Sample {});
        mask = size - 1;
        writePos = 0;
        delay = std::min (delay, mask);
    }

    /** Silences the line. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), Sample {});
        writePos = 0;
    }

    /** Sets the delay in samples, held within 0 … the prepared maximum. */
    void setDelay (int samples) noexcept { delay = std::min ((std::size_t) std::max (0, samples), mask); }

    /** Pushes x and returns the sample pushed `delay` calls ago. */
    Sample processed (Sample x) noexcept
    {
        buffer[writePos] = x;
        const auto y = buffer[(writePos - delay) & mask];
        writePos = (writePos + 1) & mask;
        return y;
    }

    /** Advances over `count` zeros pushed into a line that holds only zeros, which give zeros. */
    void skipZeros (std::size_t count) noexcept { writePos = (writePos + count) & mask; }

    /** Samples the line holds: after this many pushes of one value it holds nothing else. */
    std::size_t length() const noexcept { return mask + 1; }

private:
    /** The stored samples, a power of two of them. */
    std::vector<Sample> buffer { Sample {} };
    /** Buffer length − 1, the index mask; also the longest delay. */
    std::size_t mask = 0;
    /** Where the next sample is stored. */
    std::size_t writePos = 0;
    /** The delay in samples. */
    std::size_t delay = 0;
};
