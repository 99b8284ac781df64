#pragma once

#include "FFT.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/** Uniformly partitioned convolution of one channel, one sample in and one out per call.

    Method: frequency-domain delay line with overlap-add (uniformly partitioned
    convolution, e.g. Wefers, "Partitioned convolution algorithms for real-time auralization",
    2015, ch. 5). Each partition of the response is held as the spectrum of a frame of
    2 × Block samples with a zero upper half; every completed input block is transformed,
    multiplied with all partition spectra, transformed back and overlap-added. The latency
    is Block − 1 samples: the call that receives the last sample of a block returns the
    first sample of that block's result.

    All spectra stay in PFFFT's unordered layout (pffft_transform, never _ordered), which is
    what pffft_zconvolve_accumulate expects. Buffers are 16-byte aligned for PFFFT's SIMD
    code; an engine is large (a 424-partition one is about 3.5 MB), so own it on the heap,
    whose operator new aligns to at least 16 bytes on x86-64. */
template <typename T, std::size_t Block, std::size_t Partitions>
class Convolution
{
    static_assert (std::is_same_v<T, float>, "PFFFT transforms single-precision samples");
    static_assert (Block > 0 && Partitions > 0, "an engine needs a block and a partition");

public:
    /** Length of the transform and of every spectrum. */
    static constexpr std::size_t fftSize = 2 * Block;
    /** One spectrum (or one frame of 2 × Block time samples). */
    using Spectrum = std::array<T, fftSize>;

    Convolution() { reset(); }

    Convolution (const Convolution&) = delete;
    Convolution& operator= (const Convolution&) = delete;

    /** Takes the next input sample and returns the next output sample. */
    T processed (T x) noexcept
    {
        work[position] = x;
        ++position;

        if (position < Block)
            return output[position];

        auto* setup = fft.get();
        pffft_transform (setup, work.data(), work.data(), nullptr, PFFFT_FORWARD);

        // Drop the oldest spectrum by moving the ring's front one slot back, then copy the
        // new one there: index 0 is always the newest block.
        newest = (newest == 0 ? Partitions : newest) - 1;
        inputSpectra[newest] = work;

        work.fill (T (0));

        // Partition i pairs with the block i blocks old, at ring slot newest + i (wrapped);
        // two runs avoid a modulo per partition.
        const auto scaling = T (1) / T (fftSize);
        const auto untilWrap = Partitions - newest;

        for (std::size_t i = 0; i < untilWrap; ++i)
            pffft_zconvolve_accumulate (setup, inputSpectra[newest + i].data(), irSpectra[i].data(), work.data(), scaling);

        for (std::size_t i = untilWrap; i < Partitions; ++i)
            pffft_zconvolve_accumulate (setup, inputSpectra[i - untilWrap].data(), irSpectra[i].data(), work.data(), scaling);

        pffft_transform (setup, work.data(), work.data(), nullptr, PFFFT_BACKWARD);

        for (std::size_t n = 0; n < Block; ++n)
        {
            output[n] = work[n] + overlap[n];
            overlap[n] = work[Block + n];
            work[Block + n] = T (0);
        }

        position = 0;
        return output[0];
    }

    /** Silences the engine: zero input line, zero partitions, zero buffers, start of a block. */
    void reset() noexcept
    {
        position = 0;
        output.fill (T (0));
        overlap.fill (T (0));
        work.fill (T (0));

        for (auto& spectrum : inputSpectra)
            spectrum.fill (T (0));

        newest = 0;

        for (auto& spectrum : irSpectra)
            spectrum.fill (T (0));
    }

    /** Writes partition `index` from Block time-domain samples, used unscaled. It may be
        called between any two calls of processed(); the next completed block hears it.
        An index outside the engine is ignored. */
    void loadPartition (std::size_t index, const T* samples) noexcept
    {
        if (index >= Partitions)
            return;

        auto& spectrum = irSpectra[index];

        for (std::size_t n = 0; n < Block; ++n)
            spectrum[n] = samples[n];

        for (std::size_t n = Block; n < fftSize; ++n)
            spectrum[n] = T (0);

        pffft_transform (fft.get(), spectrum.data(), spectrum.data(), nullptr, PFFFT_FORWARD);
    }

    /** The spectrum of partition `index` as last written (unordered PFFFT layout). */
    const Spectrum& irSpectrum (std::size_t index) const noexcept { return irSpectra[index]; }

    /** The stored spectrum of the input block `age` blocks old (0 = newest). */
    const Spectrum& inputSpectrum (std::size_t age) const noexcept
    {
        const auto slot = newest + age;
        return inputSpectra[slot < Partitions ? slot : slot - Partitions];
    }

private:
    /** Samples of the current input block received so far, 0 … Block − 1. */
    std::uint64_t position = 0;
    /** This engine's transform setup. */
    FFT<int (fftSize)> fft;
    /** The output block being played out. */
    alignas (16) std::array<T, Block> output;
    /** Second half of the previous inverse transform, added to the next block. */
    alignas (16) std::array<T, Block> overlap;
    /** Input block (lower half, upper half zero), then spectrum, accumulator and inverse transform in turn. */
    alignas (16) Spectrum work;
    /** The last Partitions input spectra as a fixed ring, so that steady-state processing
        never allocates (a deque would, whenever its front crosses a chunk boundary). */
    alignas (16) std::array<Spectrum, Partitions> inputSpectra;
    /** Ring slot of the newest input spectrum. */
    std::size_t newest = 0;
    /** Spectra of the response partitions; index i holds samples i × Block … i × Block + Block − 1. */
    alignas (16) std::array<Spectrum, Partitions> irSpectra;
};
