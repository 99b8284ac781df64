#pragma once

#include "dsp/Convolution.h"
#include "LateConvolution.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/** Convolution of one channel with a long response of Partitions partitions of Block samples,
    one sample in and one out per call: the same samples as a uniformly partitioned engine
    (Convolution) to within rounding, for a fraction of its work.

    Method: non-uniform partitioning (Wefers, "Partitioned convolution algorithms for real-time
    auralization", 2015, ch. 6; Garcia, "Optimal filter partition for efficient convolution
    with short input/output delay", AES 113, 2002). The first 2 × Growth − 1 partitions run in
    a uniform engine of Block; the next ones, up to partition 2 × LargeGrowth − 1, in
    partitions of Growth × Block; the rest in partitions of LargeGrowth × Block. Each level
    costs about as many times less per sample as its partitions are longer, and the block work
    of both late levels is spread over the calls (the largest's transforms too).

    Partitions may be rewritten while audio runs, and a rewrite is heard exactly as in the
    uniform engine: from the next completed Block. A late partition cannot change inside its
    block, so the uniform engine also carries, for each rewritten partition, the difference
    between its new samples and the version its late engine still pairs with it. The late
    engine takes the new version at a later boundary of its own blocks, and each difference is
    cleared from the uniform engine at exactly the block where the pairs it corrects end. A
    steady response costs no corrections. */
template <typename T, std::size_t Block, std::size_t Partitions, std::size_t Growth, std::size_t LargeGrowth>
class TailConvolution
{
    static_assert (Growth >= 2 && LargeGrowth > Growth && LargeGrowth % Growth == 0,
                   "each level's partitions are whole multiples of the one before");

public:
    /** Length of a partition of the middle level, and of the large level. */
    static constexpr std::size_t lateBlock = Growth * Block, largeBlock = LargeGrowth * Block;
    /** Partitions of Block in the uniform engine; from here on the middle level holds them. */
    static constexpr std::size_t earlyPartitions = 2 * Growth - 1;
    /** The first partition the large level holds. */
    static constexpr std::size_t largeStart = 2 * LargeGrowth - 1;
    static_assert (Partitions > largeStart, "the large level holds at least one partition");
    /** Partitions of the middle level. */
    static constexpr std::size_t latePartitions = (largeStart - earlyPartitions) / Growth;
    /** Partitions of the large level; the last one may reach past the response (those samples stay zero). */
    static constexpr std::size_t largePartitions = (Partitions - largeStart + LargeGrowth - 1) / LargeGrowth;
    /** Partitions of each late level that can be staged at once: each holds a spectrum of its
        own, and while they are all taken, further rewrites stay in the uniform engine a little
        longer (a few of their level's blocks). */
    static constexpr std::size_t lateStagedSlots = latePartitions < 4 ? latePartitions : 4;
    static constexpr std::size_t largeStagedSlots = largePartitions < 4 ? largePartitions : 4;
    /** Samples of zeros after which the engine gives only zeros and holds nothing but zeros:
        its padded response, two large blocks in flight and its latency. */
    static constexpr std::size_t ringLength = (largeStart + largePartitions * LargeGrowth + 2 * LargeGrowth + 2) * Block;
    /** One spectrum of a Block partition, as the uniform engine holds it. */
    using Spectrum = typename Convolution<T, Block, Partitions>::Spectrum;

    TailConvolution() { reset(); }

    TailConvolution (const TailConvolution&) = delete;
    TailConvolution& operator= (const TailConvolution&) = delete;

    /** Takes the next input sample and returns the next output sample. */
    T processed (T x) noexcept
    {
        const T y = uniform.processed (x) + late.engine.processed (x) + large.engine.processed (x);
        if (++clock % Block == 0)
            afterBlock();
        return y;
    }

    /** Replaces `count` input samples with the output samples, exactly as processed() would
        one after another: each engine takes a run up to the next Block boundary in turn. */
    void processAll (T* samples, std::size_t count) noexcept
    {
        constexpr std::size_t runLength = 64;
        alignas (16) std::array<T, runLength> lateOut, largeOut;

        while (count > 0)
        {
            const auto run = std::min ({ count, runLength, (std::size_t) (Block - clock % Block) });
            std::copy_n (samples, run, lateOut.data());
            std::copy_n (samples, run, largeOut.data());
            uniform.processAll (samples, run);
            late.engine.processAll (lateOut.data(), run);
            large.engine.processAll (largeOut.data(), run);
            for (std::size_t i = 0; i < run; ++i)
                samples[i] = (samples[i] + lateOut[i]) + largeOut[i]; // as processed() sums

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
            late.engine.skipSilence (run);
            large.engine.skipSilence (run);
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
        forEachLevel ([this] (auto& level)
        {
            level.engine.setLag (uniform.getLookahead());
            level.engine.setSpread (uniform.getLookahead() > 0);
        });
    }

    /** The lookahead in samples; the latency is Block − 1 plus this. */
    std::size_t getLookahead() const noexcept { return uniform.getLookahead(); }

    /** Copies the uniform engine's input spectra from an engine of Block fed the same samples. */
    void shareInputFrom (const SharedInputSpectrum* source) noexcept { uniform.shareInputFrom (source); }

    /** 0 or 1: two engines given different phases never transform in the same call. */
    void setPhase (std::size_t phase) noexcept
    {
        forEachLevel ([phase] (auto& level) { level.engine.setPhase (phase); });
    }

    /** Silences the engine: zero input, zero partitions, start of a block. */
    void reset() noexcept
    {
        uniform.reset();
        forEachLevel ([] (auto& level)
        {
            level.engine.reset();
            level.stagedAt.fill (0);
            level.deferred.fill (false);
        });
        clock = 0;
        latest.fill (T (0));
        reference.fill (T (0));
        committed.fill (T (0));
        switchAt.fill (0);
        pendingSwitches = 0;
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
    /** One late level: partitions of LevelGrowth × Block, the first of them holding
        sub-partition First, and when each was last staged. */
    template <std::size_t LevelGrowth, std::size_t First, std::size_t Count, std::size_t StagedSlots>
    struct Level
    {
        static constexpr std::size_t growth = LevelGrowth;
        /** First sub-partition of partition p. */
        static constexpr std::size_t firstOf (std::size_t p) noexcept { return First + p * LevelGrowth; }
        /** Samples a staged version waits at least before a block of this level takes it: long
            enough for the engine's spread transform (after it settles), so a steady stream of
            rewrites commits without a transform on the boundary. */
        static constexpr std::size_t commitGap = LevelGrowth * Block / 4;

        LateConvolution<T, LevelGrowth * Block, Count, StagedSlots> engine;
        /** The call count at which each partition was last staged, modulo 2^32. */
        std::array<std::uint32_t, Count> stagedAt {};
        /** Partitions written while every staging slot was taken: staged after a commit. */
        std::array<bool, Count> deferred {};
    };

    template <typename Function>
    void forEachLevel (Function&& function)
    {
        function (late);
        function (large);
    }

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

        if (clock == 0)
        {
            // Nothing heard yet: every version is this one.
            copyPartition (reference, i, stored);
            copyPartition (committed, i, stored);
            if (switchAt[i] != 0)
                --pendingSwitches;
            switchAt[i] = 0;
        }
        writeCorrection (i, queue);
        if (i < largeStart)
            writeLate (late, (i - earlyPartitions) / Growth);
        else
            writeLate (large, (i - largeStart) / LargeGrowth);
    }

    /** Partition p of a late level after one of its sub-partitions was written: set at once
        before anything is heard, staged after. */
    template <typename LevelType>
    void writeLate (LevelType& level, std::size_t p) noexcept
    {
        const auto* samples = latest.data() + LevelType::firstOf (p) * Block;
        if (clock == 0)
        {
            level.engine.setPartition (p, samples);
            level.deferred[p] = false;
            return;
        }
        // With no free slot the partition waits; its correction keeps the sound exact meanwhile.
        level.deferred[p] = ! level.engine.stagePartition (p, samples);
        if (! level.deferred[p])
            level.stagedAt[p] = (std::uint32_t) clock;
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

    /** After the call that completed a Block: the late levels' commits, then the corrections
        whose pairs end here. */
    void afterBlock() noexcept
    {
        // The uniform engine's next block to complete; a write now is heard from it on.
        const auto next = clock / Block;
        forEachLevel ([this] (auto& level)
        {
            constexpr auto levelBlock = std::decay_t<decltype (level)>::growth * Block;
            if (clock % levelBlock == 0)
                commitLatePartitions (level, clock / levelBlock);
        });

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

    /** At the start of the level's block `arriving`: versions staged at least commitGap samples
        before it (so their transforms had time to be spread) become current. The sooner they
        do, the sooner their corrections leave the uniform engine. */
    template <typename LevelType>
    void commitLatePartitions (LevelType& level, std::uint64_t arriving) noexcept
    {
        constexpr auto growth = LevelType::growth;
        for (std::size_t p = 0; p < level.stagedAt.size(); ++p)
        {
            // Ages are counted modulo 2^32: a staged version never waits that long.
            if (! level.engine.isStaged (p) || (std::uint32_t) (arriving * growth * Block - level.stagedAt[p]) < LevelType::commitGap)
                continue;

            // A version still waiting to reach the uniform engine's reference holds it back.
            const auto first = LevelType::firstOf (p);
            bool waiting = false;
            for (std::size_t q = 0; q < growth && first + q < Partitions; ++q)
                waiting = waiting || switchAt[first + q] != 0;
            if (waiting)
                continue;

            level.engine.commitPartition (p);
            for (std::size_t q = 0; q < growth && first + q < Partitions; ++q)
            {
                // Sub-partition q of the level's block k pairs, in the uniform engine's terms,
                // with blocks growth × k + growth − 1 + q onwards (each level starts where its
                // first partition's pairs line up so).
                const auto i = first + q;
                copyPartition (committed, i, latest.data() + i * Block);
                switchAt[i] = growth * arriving + growth - 1 + q;
                ++pendingSwitches;
            }
        }

        // Commits free staging slots for partitions that waited for one.
        for (std::size_t p = 0; p < level.deferred.size(); ++p)
            if (level.deferred[p])
                writeLate (level, p);
    }

    /** Partitions 0 … earlyPartitions − 1, and the corrections of the later ones. */
    Convolution<T, Block, Partitions> uniform;
    /** Sub-partitions earlyPartitions … largeStart − 1 in partitions of Growth × Block, and
        the rest in partitions of LargeGrowth × Block. */
    Level<Growth, earlyPartitions, latePartitions, lateStagedSlots> late;
    Level<LargeGrowth, largeStart, largePartitions, largeStagedSlots> large;
    /** Calls since the last reset. */
    std::uint64_t clock = 0;
    /** Every partition as last written, padded with zeros to whole large partitions. */
    alignas (16) std::array<T, (largeStart + largePartitions * LargeGrowth) * Block> latest {};
    /** For each late sub-partition: what its correction is measured from, and the version
        the late engine holds. */
    std::array<T, Partitions * Block> reference {}, committed {};
    /** The uniform block from which a sub-partition's reference becomes its committed
        version (0: none waits), and how many wait. */
    std::array<std::uint64_t, Partitions> switchAt {};
    std::size_t pendingSwitches = 0;
    /** Transform of one Block partition, for irSpectrum. */
    FFT<int (2 * Block)> partitionFft;
};
