#pragma once

#include "FFT.h"
#include "SilentRuns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/** The newest input spectrum of one engine, published for another engine of the same block
    that is fed the same samples: it copies the spectrum instead of transforming it again. */
struct SharedInputSpectrum
{
    /** The spectrum (2 × Block values), or nullptr before the first one. */
    const float* spectrum = nullptr;
    /** Number of the block it belongs to, counted from the publisher's reset. */
    std::uint64_t block = 0;
};

/** Uniformly partitioned convolution of one channel, one sample in and one out per call.

    Method: frequency-domain delay line with overlap-add (uniformly partitioned
    convolution, e.g. Wefers, "Partitioned convolution algorithms for real-time auralization",
    2015, ch. 5). Each partition of the response is held as the spectrum of a frame of
    2 × Block samples with a zero upper half; every completed input block is transformed,
    multiplied with all partition spectra, transformed back and overlap-added. The latency
    is Block − 1 samples: the call that receives the last sample of a block returns the
    first sample of that block's result. Without a lookahead, the products that pair a block's
    result with earlier blocks are made while the block arrives, so the completing call does
    only the newest one and the two transforms.

    With a lookahead of E samples (setLookahead) the engine answers E samples later and
    spreads a block's multiply-accumulate over those samples instead of doing it in the
    call that completes the block, so a long engine costs about the same in every call. The
    arithmetic is the same in the same order, so the output is the same, only E samples
    later; a partition rewritten while a block is still being accumulated keeps its old
    spectrum for that block, as it would have with the whole block done at once.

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
    /** Samples between two shares of a spread block's products. */
    static constexpr std::size_t sliceLength = 16;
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
        {
            // A block in flight gets its share of products every slice of samples (a few
            // partitions at a time stream through memory far better than one), and its
            // output is made just in time for the call that plays its first sample.
            if (inFlight && position >= lookahead)
                finishBlock();
            else if (inFlight && position % sliceLength == 0)
                accumulateShare();
            else if (lookahead == 0 && position % sliceLength == 0)
                accumulateAhead();

            if (position % sliceLength == 0)
                transformOneQueued();
            return output[position >= lookahead ? position - lookahead : position + Block - lookahead];
        }

        if (inFlight) // only if the lookahead changed while a block was in flight
            finishBlock();

        // Drop the oldest spectrum by moving the ring's front one slot back and put the new
        // block there: index 0 is always the newest. With a lookahead its transform waits for
        // the first products, so it does not fall in the same call as every other engine's.
        newest = (newest == 0 ? Partitions : newest) - 1;
        // A silent block's spectrum is all zeros: nothing to transform, and its products add
        // nothing, so they are skipped (exactly the same sums, for silence costs nothing).
        const bool silent = std::all_of (work.begin(), work.begin() + Block, [] (T sample) { return sample == T (0); });
        if (! (silent && silentSlot[newest]))
            inputSpectra[newest] = work;
        silentSlot[newest] = silent;
        newestTransformed = false;
        ++blocksCompleted;

        work.fill (T (0));
        macsDone = 0;
        macsOwed = 0;
        activeEnd = 0;
        for (std::size_t i = 0; i < Partitions; ++i)
        {
            macsOwed += active[i] ? 1u : 0u;
            activeEnd = active[i] ? i + 1 : activeEnd;
        }
        inFlight = true;
        position = 0;

        if (lookahead == 0)
        {
            finishBlock();
            return output[0];
        }
        return output[Block - lookahead];
    }

    /** Replaces `count` input samples with the output samples, exactly as processed() would
        one after another; the samples between two points where block work falls only store
        and read, so they run as plain loops. */
    void processAll (T* samples, std::size_t count) noexcept
    {
        while (count > 0)
        {
            // Sample i of the run is stored at position + i and answered from the output at
            // position + i + 1 − lookahead, wrapped into the block: two straight copies.
            const auto run = plainRun (count);
            const auto start = position;
            std::copy_n (samples, run, work.data() + start);
            position += run;
            const auto wrapped = (std::size_t) std::min<std::uint64_t> (run, lookahead > start + 1 ? lookahead - start - 1 : 0);
            if (wrapped > 0)
                std::copy_n (output.data() + (start + 1 + Block - lookahead), wrapped, samples);
            if (run > wrapped)
                std::copy_n (output.data() + (start + 1 + wrapped - lookahead), run - wrapped, samples + wrapped);
            samples += run;
            count -= run;

            if (count > 0)
            {
                *samples = processed (*samples);
                ++samples;
                --count;
            }
        }
    }

    /** Advances over `count` samples of silence exactly as processAll would on zeros, but
        stores and reads nothing between the points where block work falls. Only for an engine
        fed nothing but zeros for longer than it rings: its input block and its output are
        all zeros, so the skipped stores and reads change nothing. */
    void skipSilence (std::size_t count) noexcept
    {
        skipSilentRuns<T> (*this, count);
    }

    /** Answers `samples` (0 … Block − 1) later and spreads each block's multiply-accumulate
        over them. Set it while the engine is silent (after reset). */
    void setLookahead (std::size_t samples) noexcept { lookahead = samples < Block ? samples : Block - 1; }

    /** The lookahead in samples; the engine's latency is Block − 1 plus this. */
    std::size_t getLookahead() const noexcept { return lookahead; }

    /** Publishes every newest input spectrum to `target` (nullptr stops it). */
    void publishInputTo (SharedInputSpectrum* target) noexcept { publishedInput = target; }

    /** Copies each newest input spectrum from `source` when it holds the same block, instead
        of transforming it. Only for an engine reset with, and fed exactly as, the publisher. */
    void shareInputFrom (const SharedInputSpectrum* source) noexcept { sharedInput = source; }

    /** Silences the engine: zero input line, zero partitions, zero buffers, start of a block. */
    void reset() noexcept
    {
        position = 0;
        blocksCompleted = 0;
        if (publishedInput != nullptr)
            *publishedInput = {};
        output.fill (T (0));
        overlap.fill (T (0));
        work.fill (T (0));

        for (auto& spectrum : inputSpectra)
            spectrum.fill (T (0));

        newest = 0;
        newestTransformed = true;
        silentSlot.fill (true);

        for (auto& spectrum : irSpectra)
            spectrum.fill (T (0));
        active.fill (false);
        activeEnd = 0;

        accumulator.fill (T (0));
        accumulatorHolds = false;
        accumulated = 0;
        inFlight = false;
        releaseKeptSpectra();

        queued.fill (false);
        queueFront = queueSize = 0;
    }

    /** Writes partition `index` from Block time-domain samples, used unscaled. It may be
        called between any two calls of processed(); the next completed block hears it.
        An index outside the engine is ignored. */
    void loadPartition (std::size_t index, const T* samples) noexcept
    {
        if (index >= Partitions)
            return;

        writePartition (index, samples);
        transformIfQueued (index);
    }

    /** As loadPartition, with the same result, but the transform waits: one queued partition
        is transformed every slice of samples, and any partition before a block uses it. A
        rebuild that rewrites partitions all the time so costs the same in every call. */
    void queuePartition (std::size_t index, const T* samples) noexcept
    {
        if (index >= Partitions)
            return;

        writePartition (index, samples);
        if (queueSize == Partitions) // every partition is queued already: make room
            transformOneQueued();
        queue[(queueFront + queueSize++) % Partitions] = (std::uint16_t) index;
    }

    /** The spectrum of partition `index` as last written (unordered PFFFT layout). */
    const Spectrum& irSpectrum (std::size_t index) noexcept
    {
        transformIfQueued (index);
        return irSpectra[index];
    }

private:
    template <typename Sample, typename Engine>
    friend void skipSilentRuns (Engine&, std::size_t) noexcept;

    /** Counts off `run` samples that only store and read zeros into zeros. */
    void stepPlain (std::size_t run) noexcept { position += run; }

    /** How many of the next `count` samples only store and read: those before the next
        sample count at which processed() does block work. */
    std::size_t plainRun (std::size_t count) const noexcept
    {
        auto nextEvent = std::min<std::uint64_t> ((position / sliceLength + 1) * sliceLength, Block);
        if (inFlight)
            nextEvent = std::min (nextEvent, std::max<std::uint64_t> (lookahead, position + 1));
        return std::min<std::size_t> (count, (std::size_t) (nextEvent - position - 1));
    }

    /** Spectra a block in flight can keep from being rewritten under it; more rewrites than
        this within one lookahead (only with very large host blocks) accumulate up to the
        partition first instead. */
    static constexpr std::size_t keptCapacity = Partitions < 32 ? Partitions : 32;
    /** Marks a partition that has no kept spectrum, and one whose kept spectrum is all zero. */
    static constexpr std::uint16_t notKept = 0xffff, keptZero = 0xfffe;
    static_assert (Partitions < keptZero, "kept-spectrum slots are indexed by 16 bits");

    /** Products are summed from partition 1 up and partition 0 last: all but the last pair
        with blocks already complete before the block they serve is. */
    static constexpr std::size_t partitionAt (std::size_t order) noexcept { return order + 1 < Partitions ? order + 1 : 0; }
    static constexpr std::size_t orderOf (std::size_t partition) noexcept { return partition == 0 ? Partitions - 1 : partition - 1; }

    /** Multiply-accumulates the block in flight up to (not including) order position `end`. */
    void accumulateUntil (std::size_t end) noexcept
    {
        end = end < Partitions ? end : Partitions;
        while (accumulated < end)
            accumulateNext (newest);
    }

    /** Without a lookahead: while a block arrives, the products its result will need from the
        blocks before it, in slices, so the call that completes it does only partition 0's. */
    void accumulateAhead() noexcept
    {
        constexpr auto lastSlice = Block - sliceLength;
        const auto owed = ((Partitions - 1) * position + lastSlice - 1) / lastSlice;
        // The arriving block will take the ring slot before the newest.
        const auto arriving = newest == 0 ? Partitions - 1 : newest - 1;
        while (accumulated < Partitions - 1 && accumulated < owed)
            accumulateNext (arriving);
    }

    /** A slice's share: the products owed so far in proportion to the lookahead elapsed,
        counting only partitions that have any, so the work is even however few they are. */
    void accumulateShare() noexcept
    {
        const auto owed = (macsOwed * position + lookahead - 1) / lookahead;
        while (accumulated < Partitions && macsDone < owed)
            accumulateNext (newest);
    }

    /** The product of the next partition in order for the block at ring slot `base`.
        Partition i pairs with the block i blocks older, at ring slot base + i (wrapped). */
    void accumulateNext (std::size_t base) noexcept
    {
        // Past the last partition that holds anything only partition 0 remains (a long
        // engine whose far partitions are all zero walks none of them); the caller decides
        // whether its turn has come.
        if (accumulated + 1 >= activeEnd && accumulated + 1 < Partitions)
        {
            accumulated = Partitions - 1;
            return;
        }
        const auto i = partitionAt (accumulated++);
        // An all-zero partition adds nothing (nor does one that was all zero for this block
        // when rewritten); a kept spectrum is still owed to this block.
        if ((keptSlotOf[i] == notKept && ! active[i]) || keptSlotOf[i] == keptZero)
            return;
        const auto slot = base + i < Partitions ? base + i : base + i - Partitions;
        if (silentSlot[slot])
            return;
        transformNewest();
        if (keptSlotOf[i] == notKept)
            transformIfQueued (i);
        const auto& response = keptSlotOf[i] == notKept ? irSpectra[i] : kept[keptSlotOf[i]];
        pffft_zconvolve_accumulate (fft.get(), inputSpectra[slot].data(), response.data(), accumulator.data(), T (1) / T (fftSize));
        accumulatorHolds = true;
        ++macsDone;
    }

    /** Completes the block in flight: the remaining products, the inverse transform and the overlap-add. */
    void finishBlock() noexcept
    {
        accumulateUntil (Partitions);
        transformNewest(); // later blocks pair with it even if this one had no products
        if (! accumulatorHolds)
        {
            // No products: the inverse transform of zeros is zeros.
            output = overlap;
            overlap.fill (T (0));
            accumulated = 0;
            inFlight = false;
            releaseKeptSpectra();
            return;
        }
        pffft_transform (fft.get(), accumulator.data(), accumulator.data(), nullptr, PFFFT_BACKWARD);

        for (std::size_t n = 0; n < Block; ++n)
        {
            output[n] = accumulator[n] + overlap[n];
            overlap[n] = accumulator[Block + n];
        }

        accumulator.fill (T (0));
        accumulatorHolds = false;
        accumulated = 0;
        inFlight = false;
        releaseKeptSpectra();
    }

    void transformNewest() noexcept
    {
        if (newestTransformed)
            return;
        auto& spectrum = inputSpectra[newest];
        // Zeros in time are zeros in frequency: a silent block needs no transform.
        if (! silentSlot[newest])
        {
            if (sharedInput != nullptr && sharedInput->spectrum != nullptr && sharedInput->block == blocksCompleted)
                std::copy_n (sharedInput->spectrum, fftSize, spectrum.data());
            else
                pffft_transform (fft.get(), spectrum.data(), spectrum.data(), nullptr, PFFFT_FORWARD);
        }
        newestTransformed = true;
        if (publishedInput != nullptr)
            *publishedInput = { spectrum.data(), blocksCompleted };
    }

    /** Before partition i is rewritten: the block in flight still needs its old spectrum. */
    void keepForBlockInFlight (std::size_t i) noexcept
    {
        if (! inFlight)
        {
            // Products made ahead for the arriving block must hear the new version: start over.
            if (accumulated > orderOf (i))
            {
                accumulator.fill (T (0));
                accumulated = 0;
            }
            return;
        }
        if (orderOf (i) < accumulated || keptSlotOf[i] != notKept)
            return;

        if (! active[i])
        {
            // An all-zero spectrum needs no copy: the block in flight just skips the partition.
            keptSlotOf[i] = keptZero;
            ++zeroKeptCount;
            return;
        }

        if (keptCount == keptCapacity)
        {
            accumulateUntil (orderOf (i) + 1);
            return;
        }

        transformIfQueued (i);
        kept[keptCount] = irSpectra[i];
        keptPartition[keptCount] = (std::uint16_t) i;
        keptSlotOf[i] = (std::uint16_t) keptCount;
        ++keptCount;
    }

    /** Writes the time-domain frame of partition i (upper half zero) and marks it for its transform. */
    void writePartition (std::size_t i, const T* samples) noexcept
    {
        keepForBlockInFlight (i);
        auto& spectrum = irSpectra[i];

        for (std::size_t n = 0; n < Block; ++n)
            spectrum[n] = samples[n];

        for (std::size_t n = Block; n < fftSize; ++n)
            spectrum[n] = T (0);

        // Zero samples are already their own spectrum: no transform, and no products.
        bool nonZero = false;
        for (std::size_t n = 0; n < Block; ++n)
            nonZero |= samples[n] != T (0); // no early exit: the whole scan vectorises
        active[i] = nonZero;
        queued[i] = nonZero;
        activeEnd = nonZero && i >= activeEnd ? i + 1 : activeEnd;
    }

    void transformIfQueued (std::size_t i) noexcept
    {
        if (! queued[i])
            return;

        pffft_transform (fft.get(), irSpectra[i].data(), irSpectra[i].data(), nullptr, PFFFT_FORWARD);
        queued[i] = false;
    }

    /** Transforms the oldest queued partition that still waits (others were done on demand). */
    void transformOneQueued() noexcept
    {
        while (queueSize > 0)
        {
            const auto i = queue[queueFront];
            queueFront = (queueFront + 1) % Partitions;
            --queueSize;

            if (queued[i])
            {
                transformIfQueued (i);
                return;
            }
        }
    }

    void releaseKeptSpectra() noexcept
    {
        for (std::size_t k = 0; k < keptCount; ++k)
            keptSlotOf[keptPartition[k]] = notKept;
        keptCount = 0;
        if (zeroKeptCount == 0)
            return;
        for (auto& slot : keptSlotOf)
            slot = slot == keptZero ? notKept : slot;
        zeroKeptCount = 0;
    }

    /** Samples of the current input block received so far, 0 … Block − 1. */
    std::uint64_t position = 0;
    /** Blocks completed since the reset; the newest spectrum belongs to block blocksCompleted. */
    std::uint64_t blocksCompleted = 0;
    /** Where this engine publishes its newest input spectrum, and where it may copy one from. */
    SharedInputSpectrum* publishedInput = nullptr;
    const SharedInputSpectrum* sharedInput = nullptr;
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
    /** Ring slot of the newest input spectrum, and whether it is transformed yet. */
    std::size_t newest = 0;
    bool newestTransformed = true;
    /** Ring slots whose input block was silent (their spectrum is all zeros). */
    std::array<bool, Partitions> silentSlot {};
    /** Spectra of the response partitions; index i holds samples i × Block … i × Block + Block − 1. */
    alignas (16) std::array<Spectrum, Partitions> irSpectra;

    /** Samples the output waits behind the block schedule, 0 … Block − 1. */
    std::size_t lookahead = 0;
    /** Sum of the products of the block in flight, or made ahead for the arriving one (then
        the inverse transform). */
    alignas (16) Spectrum accumulator;
    /** Products of that sum done so far, counted in the order of partitionAt. */
    std::size_t accumulated = 0;
    /** False while the sum holds no product (it is all zeros). */
    bool accumulatorHolds = false;
    /** Products the block in flight owes (its non-zero partitions) and has done. */
    std::size_t macsOwed = 0, macsDone = 0;
    /** True from a completed block until its output is ready. */
    bool inFlight = false;
    /** Old spectra of partitions rewritten before the block in flight reached them. */
    alignas (16) std::array<Spectrum, keptCapacity> kept;
    /** For each kept spectrum, its partition; and for each partition, its kept slot or notKept. */
    std::array<std::uint16_t, keptCapacity> keptPartition {};
    std::array<std::uint16_t, Partitions> keptSlotOf = makeNotKept();
    /** Kept spectra in use. */
    std::size_t keptCount = 0;
    /** Partitions marked keptZero: the block in flight skips them (all zero when it
        completed, rewritten since). */
    std::size_t zeroKeptCount = 0;
    /** Partitions with a non-zero response; the others are skipped in the products. */
    std::array<bool, Partitions> active {};
    /** One past the highest partition that is active, or was when the block in flight completed. */
    std::size_t activeEnd = 0;
    /** Partitions written whose slot still holds time-domain samples. */
    std::array<bool, Partitions> queued {};
    /** Order in which queued partitions are transformed (a ring; an entry may be stale). */
    std::array<std::uint16_t, Partitions> queue {};
    std::size_t queueFront = 0, queueSize = 0;

    static constexpr std::array<std::uint16_t, Partitions> makeNotKept() noexcept
    {
        std::array<std::uint16_t, Partitions> slots {};
        for (auto& slot : slots)
            slot = notKept;
        return slots;
    }
};
