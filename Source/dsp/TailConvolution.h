#pragma once

#include "Convolution.h"
#include "LateConvolution.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

/** Convolution of one channel with a long response of Partitions partitions of Block samples,
    one sample in and one out per call: the same samples as a uniformly partitioned engine
    (Convolution) to within rounding, for a fraction of its work.

    Method: non-uniform partitioning (Wefers, "Partitioned convolution algorithms for real-time
    auralization", 2015, ch. 6; Garcia, "Optimal filter partition for efficient convolution
    with short input/output delay", AES 113, 2002). The first 2 × Growth − 1 partitions run in
    a uniform engine of Block; the rest in partitions of Growth × Block, which cost about
    Growth times less per sample and whose block work is spread over the calls.

    Partitions may be rewritten while audio runs, and a rewrite is heard exactly as in the
    uniform engine: from the next completed Block. The large partitions cannot change inside a
    large block, so the uniform engine also carries, for each rewritten partition, the
    difference between its new samples and the version the large engine still pairs with it.
    The large engine takes the new version at a later large-block boundary, and each
    difference is cleared from the uniform engine at exactly the block where the pairs it
    corrects end. A steady response costs no corrections. */
template <typename T, std::size_t Block, std::size_t Partitions, std::size_t Growth>
class TailConvolution
{
    static_assert (Growth >= 2, "the late partitions are larger than the early ones");

public:
    /** Length of a late partition. */
    static constexpr std::size_t lateBlock = Growth * Block;
    /** Partitions of Block in the uniform engine; from here on the late engine holds them. */
    static constexpr std::size_t earlyPartitions = 2 * Growth - 1;
    static_assert (Partitions > earlyPartitions, "the late engine holds at least one partition");
    /** Late partitions; the last one may reach past the response (those samples stay zero). */
    static constexpr std::size_t latePartitions = (Partitions - earlyPartitions + Growth - 1) / Growth;
    /** One spectrum of a Block partition, as the uniform engine holds it. */
    using Spectrum = typename Convolution<T, Block, Partitions>::Spectrum;

    TailConvolution() { reset(); }

    TailConvolution (const TailConvolution&) = delete;
    TailConvolution& operator= (const TailConvolution&) = delete;

    /** Takes the next input sample and returns the next output sample. */
    T processed (T x) noexcept
    {
        const T y = uniform.processed (x) + late.processed (x);
        if (++clock % Block == 0)
            afterBlock();
        return y;
    }

    /** Replaces `count` input samples with the output samples, exactly as processed() would
        one after another: each engine takes a run up to the next Block boundary in turn. */
    void processAll (T* samples, std::size_t count) noexcept
    {
        constexpr std::size_t runLength = 64;
        alignas (16) std::array<T, runLength> lateOut;

        while (count > 0)
        {
            const auto run = std::min ({ count, runLength, (std::size_t) (Block - clock % Block) });
            std::copy_n (samples, run, lateOut.data());
            uniform.processAll (samples, run);
            late.processAll (lateOut.data(), run);
            for (std::size_t i = 0; i < run; ++i)
                samples[i] += lateOut[i];

            clock += run;
            if (clock % Block == 0)
                afterBlock();
            samples += run;
            count -= run;
        }
    }

    /** Advances over `count` samples of silence exactly as processAll would on zeros, storing
        and reading nothing between the engines' block work. Only for an engine fed nothing
        but zeros for longer than it rings (its output is zeros). */
    void skipSilence (std::size_t count) noexcept
    {
        while (count > 0)
        {
            const auto run = std::min (count, (std::size_t) (Block - clock % Block));
            uniform.skipSilence (run);
            late.skipSilence (run);
            clock += run;
            if (clock % Block == 0)
                afterBlock();
            count -= run;
        }
    }

    /** Answers `samples` (0 … Block − 1) later and spreads the uniform engine's block work over
        them; 0 does every block's work in the call that completes it. Set it after reset. */
    void setLookahead (std::size_t samples) noexcept
    {
        uniform.setLookahead (samples);
        late.setLag (uniform.getLookahead());
        late.setSpread (uniform.getLookahead() > 0);
    }

    /** The lookahead in samples; the latency is Block − 1 plus this. */
    std::size_t getLookahead() const noexcept { return uniform.getLookahead(); }

    /** Copies the uniform engine's input spectra from an engine of Block fed the same samples. */
    void shareInputFrom (const SharedInputSpectrum* source) noexcept { uniform.shareInputFrom (source); }

    /** 0 or 1: two engines given different phases never transform in the same call. */
    void setPhase (std::size_t phase) noexcept { late.setPhase (phase); }

    /** Silences the engine: zero input, zero partitions, start of a block. */
    void reset() noexcept
    {
        uniform.reset();
        late.reset();
        clock = 0;
        latest.fill (T (0));
        reference.fill (T (0));
        committed.fill (T (0));
        switchAt.fill (0);
        pendingSwitches = 0;
        stagedAt.fill (0);
    }

    /** Writes partition `index` from Block time samples. Before the first call after a reset
        the engine simply holds it; later the next completed Block hears it. An index outside
        the engine is ignored. */
    void loadPartition (std::size_t index, const T* samples) noexcept { write (index, samples, false); }

    /** As loadPartition, with the transforms of the uniform engine left to its slices. */
    void queuePartition (std::size_t index, const T* samples) noexcept { write (index, samples, true); }

    /** The spectrum of partition `index` as last written (unordered PFFFT layout, as the
        uniform engine would hold it). */
    Spectrum irSpectrum (std::size_t index) const noexcept
    {
        alignas (16) Spectrum spectrum {};
        if (index < Partitions)
        {
            for (std::size_t n = 0; n < Block; ++n)
                spectrum[n] = latest[index * Block + n];
            pffft_transform (partitionFft.get(), spectrum.data(), spectrum.data(), nullptr, PFFFT_FORWARD);
        }
        return spectrum;
    }

private:
    /** First sub-partition of late partition p. */
    static constexpr std::size_t firstOf (std::size_t p) noexcept { return earlyPartitions + p * Growth; }

    void write (std::size_t i, const T* samples, bool queue) noexcept
    {
        if (i >= Partitions)
            return;

        auto* stored = latest.data() + i * Block;
        for (std::size_t n = 0; n < Block; ++n)
            stored[n] = samples[n];

        if (i < earlyPartitions)
        {
            writeUniform (i, stored, queue);
            return;
        }

        const auto p = (i - earlyPartitions) / Growth;
        if (clock == 0)
        {
            // Nothing heard yet: every version is this one.
            copyPartition (reference, i, stored);
            copyPartition (committed, i, stored);
            if (switchAt[i] != 0)
                --pendingSwitches;
            switchAt[i] = 0;
            writeCorrection (i, queue);
            late.setPartition (p, latest.data() + firstOf (p) * Block);
            return;
        }

        writeCorrection (i, queue);
        late.stagePartition (p, latest.data() + firstOf (p) * Block);
        stagedAt[p] = (std::uint32_t) clock;
    }

    void writeUniform (std::size_t i, const T* samples, bool queue) noexcept
    {
        if (queue)
            uniform.queuePartition (i, samples);
        else
            uniform.loadPartition (i, samples);
    }

    /** The uniform engine's partition i: what the late engine's current pairs lack. */
    void writeCorrection (std::size_t i, bool queue) noexcept
    {
        alignas (16) std::array<T, Block> difference;
        for (std::size_t n = 0; n < Block; ++n)
            difference[n] = latest[i * Block + n] - reference[i * Block + n];
        writeUniform (i, difference.data(), queue);
    }

    static void copyPartition (std::array<T, Partitions * Block>& to, std::size_t i, const T* samples) noexcept
    {
        for (std::size_t n = 0; n < Block; ++n)
            to[i * Block + n] = samples[n];
    }

    /** After the call that completed a Block: large-block commits, then the corrections whose
        pairs end here. */
    void afterBlock() noexcept
    {
        // The uniform engine's next block to complete; a write now is heard from it on.
        const auto next = clock / Block;
        if (clock % lateBlock == 0)
            commitLatePartitions (clock / lateBlock);

        if (pendingSwitches == 0)
            return;
        for (auto i = earlyPartitions; i < Partitions; ++i)
            if (switchAt[i] == next)
            {
                // From here on every pair of partition i in the uniform engine belongs to a
                // late block that already holds the committed version.
                copyPartition (reference, i, committed.data() + i * Block);
                writeCorrection (i, true);
                switchAt[i] = 0;
                --pendingSwitches;
            }
    }

    /** At the start of late block `arriving`: versions staged at least commitGap samples
        before it (so their transforms had time to be spread) become current. The sooner they
        do, the sooner their corrections leave the uniform engine. */
    void commitLatePartitions (std::uint64_t arriving) noexcept
    {
        for (std::size_t p = 0; p < latePartitions; ++p)
        {
            // Ages are counted modulo 2^32: a staged version never waits that long.
            if (! late.isStaged (p) || (std::uint32_t) (arriving * lateBlock - stagedAt[p]) < commitGap)
                continue;

            // A version still waiting to reach the uniform engine's reference holds it back.
            bool waiting = false;
            for (std::size_t q = 0; q < Growth && firstOf (p) + q < Partitions; ++q)
                waiting = waiting || switchAt[firstOf (p) + q] != 0;
            if (waiting)
                continue;

            late.commitPartition (p);
            for (std::size_t q = 0; q < Growth && firstOf (p) + q < Partitions; ++q)
            {
                // Sub-partition q of late block k pairs, in the uniform engine's terms, with
                // blocks Growth × k + Growth − 1 + q onwards.
                const auto i = firstOf (p) + q;
                copyPartition (committed, i, latest.data() + i * Block);
                switchAt[i] = Growth * arriving + Growth - 1 + q;
                ++pendingSwitches;
            }
        }
    }

    /** Partitions 0 … earlyPartitions − 1, and the corrections of the later ones. */
    Convolution<T, Block, Partitions> uniform;
    /** Sub-partitions earlyPartitions … in partitions of Growth × Block. */
    LateConvolution<T, lateBlock, latePartitions> late;
    /** Calls since the last reset. */
    std::uint64_t clock = 0;
    /** Every partition as last written, padded with zeros to whole late partitions. */
    alignas (16) std::array<T, (earlyPartitions + latePartitions * Growth) * Block> latest {};
    /** For each late sub-partition: what its correction is measured from, and the version
        the late engine holds. */
    std::array<T, Partitions * Block> reference {}, committed {};
    /** The uniform block from which a sub-partition's reference becomes its committed
        version (0: none waits), and how many wait. */
    std::array<std::uint64_t, Partitions> switchAt {};
    std::size_t pendingSwitches = 0;
    /** The call count at which each late partition was last staged, modulo 2^32. */
    std::array<std::uint32_t, latePartitions> stagedAt {};
    /** Samples a staged version waits at least before a late block takes it: long enough for
        the late engine's spread transform (after it settles, one slice per partition), so a
        steady stream of rewrites commits without a transform on the boundary. */
    static constexpr std::size_t commitGap = lateBlock / 4;
    /** Transform of one Block partition, for irSpectrum. */
    FFT<int (2 * Block)> partitionFft;
};
