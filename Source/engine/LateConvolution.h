#pragma once

#include "dsp/FFT.h"
#include "dsp/SilentRuns.h"
#include "SteppedFFT.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/** Uniformly partitioned convolution of a response that starts one block in, one sample in
    and one out per call, with its work spread evenly over the calls.

    Method: frequency-domain delay line with overlap-add (Wefers, "Partitioned convolution
    algorithms for real-time auralization", 2015, ch. 5), for the later segment of a
    non-uniformly partitioned response (ch. 6): its first partition is empty, so every block's
    products need only input that is already complete when the block starts to arrive. They
    are computed a few at a time while it arrives; the one forward and one inverse transform
    of a block fall at fixed positions of it (`setPhase` moves them, so two channels never
    transform in the same call), and the output is ready before it is played.

    Call t returns (x * g)[t − (Block − 1) − lag], where g is zero for its first Block samples
    and partition p holds g[(p + 1) × Block …]. A new partition is staged (written and
    transformed in the background) and made current by commitPartition between two calls, so
    a block never mixes two versions of it. At most StagedSlots partitions are staged at once
    (each holds a spectrum of its own until committed); staging another waits for a commit.

    Blocks of up to 2,048 samples use PFFFT's whole transforms, each in one call. Larger
    blocks, whose one transform would make one call far slower than the rest, use a stepped
    transform (SteppedFFT): a block's forward transform, its products (a bin range at a time)
    and its inverse transform are then spread evenly over the block's calls, and so are the
    transforms of staged partitions.

    Spectra are in the transform's own layout, 16-byte aligned; own the engine on the heap. */
template <typename T, std::size_t Block, std::size_t Partitions, std::size_t StagedSlots = Partitions>
class LateConvolution
{
    static_assert (std::is_same_v<T, float>, "PFFFT transforms single-precision samples");
    static_assert (Block >= 256 && Block % 64 == 0 && Partitions > 0, "a block holds slices, phases and a partition");
    static_assert (StagedSlots > 0 && StagedSlots <= Partitions, "at least one partition can be staged");

public:
    /** Samples between two shares of a block's products. */
    static constexpr std::size_t sliceLength = 16;
    /** Length of the transform and of every spectrum. */
    static constexpr std::size_t fftSize = 2 * Block;
    /** One spectrum (or one frame of 2 × Block time samples). */
    using Spectrum = std::array<T, fftSize>;
    /** True when the transforms are done in steps. */
    static constexpr bool stepped = Block > 2048;
    using Transform = std::conditional_t<stepped, SteppedFFT<fftSize>, FFT<int (fftSize)>>;

    LateConvolution() { reset(); }

    LateConvolution (const LateConvolution&) = delete;
    LateConvolution& operator= (const LateConvolution&) = delete;

    /** Takes the next input sample and returns the next output sample. */
    T processed (T x) noexcept
    {
        frames[blocksDone % 2][position] = x;
        const auto received = ++position;

        if constexpr (stepped)
        {
            if (spread && received % sliceLength == 0)
            {
                // The steps owed by now, by their cost, evenly over the whole block.
                const auto owed = (stepCosts.back() * received + Block - 1) / Block;
                auto end = stepsDone;
                while (end < totalSteps && stepCosts[end] < owed)
                    ++end;
                doStepsUntil (end);
                transformOneStaged();
            }
        }
        else if (spread)
        {
            if (received == forwardAt)
                transformPendingInput();
            if (received % sliceLength == 0)
            {
                accumulateUntil ((Partitions * received + inverseAt - 1) / inverseAt);
                transformOneStaged();
                if (outputDone) // the sum is spent: clear it a share at a time for the next block
                    clearAccumulatorUntil (cleared + fftSize / 8);
            }
            if (received == inverseAt)
                finishOutput();
        }

        const auto arriving = blocksDone;
        if (received == Block)
            completeBlock();

        // The output index t − (Block − 1) − lag, counted from the start of the block two
        // before the arriving one; only the parity of its block picks the result.
        const auto index = received + Block - lag;
        return results[(arriving + index / Block) % 2][index % Block];
    }

    /** Replaces `count` input samples with the output samples, exactly as processed() would
        one after another; the samples between two points where block work falls only store
        and read, so they run as plain loops. */
    void processAll (T* samples, std::size_t count) noexcept
    {
        while (count > 0)
        {
            // Sample i of the run is stored at position + i and answered from index
            // position + i + 1 + Block − lag of the two results read end to end: two straight copies.
            const auto run = plainRun (count);
            const auto start = position;
            std::copy_n (samples, run, frames[blocksDone % 2].data() + start);
            position += run;
            const auto fromPrevious = std::min (run, lag > start + 1 ? lag - start - 1 : std::size_t (0));
            // (Each piece's start is formed only when it holds samples: it lies in its array then.)
            if (fromPrevious > 0)
                std::copy_n (results[blocksDone % 2].data() + (start + 1 + Block - lag), fromPrevious, samples);
            if (run > fromPrevious)
                std::copy_n (results[(blocksDone + 1) % 2].data() + (start + 1 + fromPrevious - lag), run - fromPrevious,
                             samples + fromPrevious);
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
        fed nothing but zeros for longer than it rings: its frames and results are all zeros,
        so the skipped stores and reads change nothing. */
    void skipSilence (std::size_t count) noexcept
    {
        skipSilentRuns<T> (*this, count);
    }

    /** Answers `samples` (0 … Block / 2) later; set it while the engine is silent (after reset). */
    void setLag (std::size_t samples) noexcept { lag = samples < Block / 2 ? samples : Block / 2; }
    /** The extra wait in samples on top of Block − 1. */
    std::size_t getLag() const noexcept { return lag; }

    /** False does all of a block's work in the call that completes it (same samples). */
    void setSpread (bool shouldSpread) noexcept { spread = shouldSpread; }

    /** 0 or 1: where in the block the transforms fall, so that two engines never meet; the
        products are spread up to the inverse transform, late in the block. */
    void setPhase (std::size_t phase) noexcept
    {
        forwardAt = Block / 8 + (phase % 2) * Block / 4;
        inverseAt = 7 * Block / 8 + (phase % 2) * Block / 16;
    }

    /** Silences the engine: zero input line, zero partitions, zero buffers, start of a block. */
    void reset() noexcept
    {
        position = 0;
        blocksDone = 0;
        for (auto& frame : frames)
            frame.fill (T (0));
        pendingReady = true;
        for (auto& result : results)
            result.fill (T (0));
        overlap.fill (T (0));
        for (auto& spectrum : inputSpectra)
            spectrum.fill (T (0));
        for (auto& spectrum : spectra)
            spectrum.fill (T (0));
        for (std::size_t p = 0; p < Partitions; ++p)
        {
            currentSlot[p] = (std::uint16_t) p;
            stagedSlot[p] = 0;
        }
        for (std::size_t s = 0; s < StagedSlots; ++s)
            freeSlots[s] = (std::uint16_t) (Partitions + s);
        freeSlotCount = StagedSlots;
        staged.fill (false);
        needsTransform.fill (false);
        stagedClock.fill (0);
        stagedQueueFront = stagedQueueSize = 0;
        accumulator.fill (T (0));
        accumulatorHolds = false;
        silentInput.fill (true);
        cleared = fftSize;
        accumulated = 0;
        outputDone = false;
        stepsDone = 0;
        stagedStepsDone = 0;
    }

    /** Makes partition p (Block time samples) current at once; only while nothing is processed. */
    void setPartition (std::size_t p, const T* samples) noexcept
    {
        if (p >= Partitions)
            return;
        auto* spectrum = spectra[currentSlot[p]].data();
        fillFrame (spectra[currentSlot[p]], samples);
        if constexpr (stepped)
        {
            for (std::size_t step = 0; step < Transform::forwardSteps; ++step)
                fft.forward (spectrum, spectrum, step);
        }
        else
        {
            pffft_transform (fft.get(), spectrum, spectrum, nullptr, PFFFT_FORWARD);
        }
        if (staged[p])
            freeSlots[freeSlotCount++] = stagedSlot[p];
        staged[p] = needsTransform[p] = false;
    }

    /** Writes the next version of partition p; it is heard once committed. False (and nothing
        written) while StagedSlots other partitions are staged. */
    bool stagePartition (std::size_t p, const T* samples) noexcept
    {
        if (p >= Partitions)
            return true;
        if (! staged[p])
        {
            if (freeSlotCount == 0)
                return false;
            stagedSlot[p] = freeSlots[--freeSlotCount];
        }
        auto& frame = spectra[stagedSlot[p]];
        // A frame still waiting for its transform holds time samples: its upper half is zero.
        // One whose stepped transform has begun starts again.
        const bool begun = stepped && needsTransform[p] && stagedQueueSize > 0 && stagedQueue[stagedQueueFront] == p && stagedStepsDone > 0;
        std::copy_n (samples, Block, frame.begin());
        if (! needsTransform[p] || begun)
            std::fill (frame.begin() + Block, frame.end(), T (0));
        if (begun)
            stagedStepsDone = 0;
        staged[p] = true;
        stagedClock[p] = (std::uint16_t) (blocksDone * Block + position);
        if (! needsTransform[p])
        {
            needsTransform[p] = true;
            stagedQueue[(stagedQueueFront + stagedQueueSize++) % Partitions] = (std::uint16_t) p;
        }
        return true;
    }

    /** True while partition p has a staged version that is not yet current. */
    bool isStaged (std::size_t p) const noexcept { return p < Partitions && staged[p]; }

    /** Makes the staged version of partition p current. Call it between the call that
        completes a block and the next one: the following blocks hear it, the earlier not. */
    void commitPartition (std::size_t p) noexcept
    {
        if (! isStaged (p))
            return;
        transformStaged (p);
        freeSlots[freeSlotCount++] = currentSlot[p];
        currentSlot[p] = stagedSlot[p];
        staged[p] = false;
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
        auto nextEvent = Block;
        if (spread)
        {
            nextEvent = (position / sliceLength + 1) * sliceLength;
            for (const auto at : { forwardAt, inverseAt })
                if (at > position)
                    nextEvent = std::min (nextEvent, at);
        }
        return std::min (count, nextEvent - position - 1);
    }

    void fillFrame (Spectrum& frame, const T* samples) noexcept
    {
        for (std::size_t n = 0; n < Block; ++n)
            frame[n] = samples[n];
        for (std::size_t n = Block; n < fftSize; ++n)
            frame[n] = T (0);
    }

    /** The block before the one arriving, into the input line as its newest spectrum. */
    void transformPendingInput() noexcept
    {
        if (pendingReady)
            return;
        if constexpr (stepped)
        {
            doStepsUntil (Transform::forwardSteps);
        }
        else
        {
            if (! notePendingSilence())
                pffft_transform (fft.get(), frames[(blocksDone - 1) % 2].data(), inputSpectra[(blocksDone - 1) % Partitions].data(),
                                 nullptr, PFFFT_FORWARD);
            pendingReady = true;
        }
    }

    /** Notes whether the block before the arriving one is silent, and if so zeroes its input
        spectrum: a silent block's products add nothing and are skipped (exactly the same sums,
        for silence costs nothing). */
    bool notePendingSilence() noexcept
    {
        const auto slot = (blocksDone - 1) % Partitions;
        const auto& frame = frames[(blocksDone - 1) % 2];
        const bool silent = std::all_of (frame.begin(), frame.begin() + Block, [] (T sample) { return sample == T (0); });
        if (silent && ! silentInput[slot])
            inputSpectra[slot].fill (T (0));
        silentInput[slot] = silent;
        return silent;
    }

    /** Products of the result of the arriving block, newest input last: partition p (taken
        from the oldest down) pairs with the input block p + 1 blocks before the arriving one. */
    void accumulateUntil (std::size_t end) noexcept
    {
        end = end < Partitions ? end : Partitions;
        const auto scaling = T (1) / T (fftSize);
        for (; accumulated < end; ++accumulated)
        {
            const auto p = Partitions - 1 - accumulated;
            if (p == 0)
                transformPendingInput();
            // The input p + 1 blocks before the arriving one, which is block blocksDone.
            if (blocksDone < p + 1)
                continue; // before the first block: silence
            const auto slot = (blocksDone - 1 - p) % Partitions;
            if (silentInput[slot])
                continue;
            pffft_zconvolve_accumulate (fft.get(), inputSpectra[slot].data(), spectra[currentSlot[p]].data(), accumulator.data(), scaling);
            accumulatorHolds = true;
        }
    }

    /** The arriving block's result: remaining products, inverse transform, overlap-add. */
    void finishOutput() noexcept
    {
        if (outputDone)
            return;
        if constexpr (stepped)
            doStepsUntil (totalSteps);
        else
            finishWholeOutput();
    }

    /** The whole-transform form's block end: remaining products, inverse transform, overlap-add. */
    void finishWholeOutput() noexcept
    {
        accumulateUntil (Partitions);
        auto& result = results[blocksDone % 2];
        outputDone = true;
        if (! accumulatorHolds)
        {
            // No products: the inverse transform of zeros is zeros, and the sum is clear already.
            result = overlap;
            overlap.fill (T (0));
            cleared = fftSize;
            return;
        }
        pffft_transform (fft.get(), accumulator.data(), accumulator.data(), nullptr, PFFFT_BACKWARD);
        for (std::size_t n = 0; n < Block; ++n)
        {
            result[n] = accumulator[n] + overlap[n];
            overlap[n] = accumulator[Block + n];
        }
        cleared = 0;
        accumulatorHolds = false;
    }

    /** Zeroes the spent sum up to index `end` (at most fftSize). */
    void clearAccumulatorUntil (std::size_t end) noexcept
    {
        end = end < fftSize ? end : fftSize;
        for (; cleared < end; ++cleared)
            accumulator[cleared] = T (0);
    }

    void completeBlock() noexcept
    {
        transformPendingInput();
        finishOutput();

        // The completed block's frame waits for its transform (the next block fills the other
        // frame; the upper halves stay zero); the next result starts from nothing.
        pendingReady = false;
        clearAccumulatorUntil (fftSize);
        accumulated = 0;
        outputDone = false;
        stepsDone = 0;
        position = 0;
        ++blocksDone;
    }

    void transformStaged (std::size_t p) noexcept
    {
        if (! needsTransform[p])
            return;
        auto* frame = spectra[stagedSlot[p]].data();
        if constexpr (stepped)
        {
            // Only the partition at the queue's front may have begun.
            auto step = stagedQueueSize > 0 && stagedQueue[stagedQueueFront] == p ? stagedStepsDone : 0;
            for (; step < Transform::forwardSteps; ++step)
                fft.forward (frame, frame, step);
            if (stagedQueueSize > 0 && stagedQueue[stagedQueueFront] == p)
                stagedStepsDone = 0;
        }
        else
        {
            pffft_transform (fft.get(), frame, frame, nullptr, PFFFT_FORWARD);
        }
        needsTransform[p] = false;
    }

    /** Transforms the oldest staged partition that still waits (others were done on commit),
        once it has settled. */
    void transformOneStaged() noexcept
    {
        while (stagedQueueSize > 0)
        {
            const auto p = stagedQueue[stagedQueueFront];
            // Ages are counted modulo 2^16: a queued partition never waits that long.
            if (needsTransform[p] && (std::uint16_t) (blocksDone * Block + position - stagedClock[p]) < settleTime)
                return;
            if constexpr (stepped)
            {
                if (needsTransform[p])
                {
                    // A step per slice: done well before the earliest commit.
                    auto* frame = spectra[stagedSlot[p]].data();
                    for (std::size_t i = 0; i < stagedStepsPerSlice && stagedStepsDone < Transform::forwardSteps; ++i)
                        fft.forward (frame, frame, stagedStepsDone++);
                    if (stagedStepsDone < Transform::forwardSteps)
                        return;
                    stagedStepsDone = 0;
                    needsTransform[p] = false;
                    stagedQueueFront = (stagedQueueFront + 1) % Partitions;
                    --stagedQueueSize;
                    return;
                }
                // A stale entry (its partition was transformed on commit): on to the next.
                stagedQueueFront = (stagedQueueFront + 1) % Partitions;
                --stagedQueueSize;
                continue;
            }
            stagedQueueFront = (stagedQueueFront + 1) % Partitions;
            --stagedQueueSize;
            if (needsTransform[p])
            {
                transformStaged (p);
                return;
            }
        }
    }

    /** The stepped form's block work, in order: the pending input's forward transform, the
        products (oldest partition first, a bin range at a time), the inverse transform and the
        overlap-add (which also clears the sum). */
    static constexpr std::size_t overlapSteps = 8;
    /** An overlap step streams seven arrays of Block / 8 samples: about a row step's cost. */
    static constexpr std::size_t overlapStepCost = 6;
    /** The stepped transform's step counts (a small stand-in's when the transforms are whole). */
    using Steps = SteppedFFT<stepped ? fftSize : 1024>;
    static constexpr std::size_t productSteps = stepped ? Steps::productSteps : 1;
    static constexpr std::size_t totalSteps = stepped ? Steps::forwardSteps + Partitions * productSteps + Steps::inverseSteps + overlapSteps
                                                      : 1;
    /** Cost of the steps before each step (and of all of them, last), in steps of a product. */
    static constexpr std::array<std::size_t, totalSteps + 1> stepCosts = []
    {
        std::array<std::size_t, totalSteps + 1> costs {};
        if constexpr (stepped)
        {
            constexpr auto forward = Steps::forwardSteps, products = Partitions * productSteps;
            constexpr auto inverse = Steps::inverseSteps;
            for (std::size_t step = 0; step < totalSteps; ++step)
            {
                const auto cost = step < forward                       ? Steps::forwardStepCost (step)
                                : step < forward + products            ? 1
                                : step < forward + products + inverse ? Steps::inverseStepCost (step - forward - products)
                                                                        : overlapStepCost;
                costs[step + 1] = costs[step] + cost;
            }
        }
        return costs;
    }();

    /** Does the stepped block work up to step `end` (at most totalSteps). */
    void doStepsUntil (std::size_t end) noexcept
    {
        if constexpr (stepped)
        {
            end = end < totalSteps ? end : totalSteps;
            for (; stepsDone < end; ++stepsDone)
            {
                auto step = stepsDone;
                if (step < Transform::forwardSteps)
                {
                    forwardInputStep (step);
                    continue;
                }
                step -= Transform::forwardSteps;
                if (step < Partitions * productSteps)
                {
                    productStep (Partitions - 1 - step / productSteps, step % productSteps);
                    continue;
                }
                step -= Partitions * productSteps;
                if (step < Transform::inverseSteps)
                {
                    if (accumulatorHolds)
                        fft.inverse (accumulator.data(), step);
                    continue;
                }
                overlapStep (step - Transform::inverseSteps);
            }
        }
        else
        {
            (void) end;
        }
    }

    /** One step of the forward transform of the block before the arriving one, into the input line. */
    void forwardInputStep (std::size_t step) noexcept
    {
        const auto slot = (blocksDone - 1) % Partitions;
        if (step == 0)
            notePendingSilence();
        if (! silentInput[slot])
            fft.forward (frames[(blocksDone - 1) % 2].data(), inputSpectra[slot].data(), step);
        if (step + 1 == Transform::forwardSteps)
            pendingReady = true;
    }

    /** Step `step` of the product of partition p with the input p + 1 blocks before the arriving one. */
    void productStep (std::size_t p, std::size_t step) noexcept
    {
        if (blocksDone < p + 1)
            return; // before the first block: silence
        const auto slot = (blocksDone - 1 - p) % Partitions;
        if (silentInput[slot])
            return;
        fft.multiplyAccumulate (inputSpectra[slot].data(), spectra[currentSlot[p]].data(), accumulator.data(),
                                T (1) / T (fftSize), step);
        accumulatorHolds = true;
    }

    /** One share of the overlap-add into the arriving block's result; the sum is cleared behind it. */
    void overlapStep (std::size_t step) noexcept
    {
        auto& result = results[blocksDone % 2];
        constexpr auto length = Block / overlapSteps;
        for (auto n = step * length; n < (step + 1) * length; ++n)
        {
            result[n] = (accumulatorHolds ? accumulator[n] : T (0)) + overlap[n];
            overlap[n] = accumulatorHolds ? accumulator[Block + n] : T (0);
            accumulator[n] = accumulator[Block + n] = T (0);
        }
        if (step + 1 == overlapSteps)
        {
            accumulatorHolds = false;
            cleared = fftSize;
            outputDone = true;
        }
    }

    /** This engine's transform. */
    Transform fft;
    /** Samples of the arriving block received so far, 0 … Block − 1. */
    std::size_t position = 0;
    /** Blocks completed since the last reset; the arriving block has this index. */
    std::uint64_t blocksDone = 0;
    /** Two zero-padded frames in turn: the arriving block's samples (frame blocksDone mod 2)
        and the block before it, until its transform. */
    alignas (16) std::array<Spectrum, 2> frames;
    /** True once the pending block is in the input line. */
    bool pendingReady = true;
    /** The two latest results: the played one and the one made while it plays. */
    alignas (16) std::array<std::array<T, Block>, 2> results;
    /** Second half of the previous inverse transform, added to the next result. */
    alignas (16) std::array<T, Block> overlap;
    /** Input spectra of the last Partitions completed blocks, block b at slot b mod Partitions. */
    alignas (16) std::array<Spectrum, Partitions> inputSpectra;
    /** The current spectrum of every partition and the staged ones, found through the slots;
        the slots no partition holds are free. */
    alignas (16) std::array<Spectrum, Partitions + StagedSlots> spectra;
    std::array<std::uint16_t, Partitions> currentSlot {}, stagedSlot {};
    std::array<std::uint16_t, StagedSlots> freeSlots {};
    std::size_t freeSlotCount = 0;
    static_assert (2 * Partitions < 0xffff, "slots are indexed by 16 bits");
    /** Partitions with a staged version, and those whose staged frame is not yet transformed. */
    std::array<bool, Partitions> staged {}, needsTransform {};
    /** Samples a staged partition waits before its spread transform: a rebuild writes a large
        partition's parts in steps a little apart, and they then need one transform, not several. */
    static constexpr std::size_t settleTime = 3 * Block / 32;
    /** When each partition was last staged, in samples since the reset, modulo 2^16. */
    std::array<std::uint16_t, Partitions> stagedClock {};
    /** Order in which staged partitions are transformed (a ring; an entry may be stale). */
    std::array<std::uint16_t, Partitions> stagedQueue {};
    std::size_t stagedQueueFront = 0, stagedQueueSize = 0;
    /** Sum of the products of the arriving block's result (then its inverse transform). */
    alignas (16) Spectrum accumulator;
    /** Products of that sum done so far. */
    std::size_t accumulated = 0;
    /** True once the sum holds a product (until the inverse transform). */
    bool accumulatorHolds = false;
    /** Input slots whose block was silent (their spectrum is all zeros). */
    std::array<bool, Partitions> silentInput {};
    /** After the inverse transform: how much of the sum is zeroed again. */
    std::size_t cleared = 0;
    /** True once the arriving block's result is in `results`. */
    bool outputDone = false;
    /** Stepped form: steps of the arriving block's work done, and of the transform of the staged
        partition at the queue's front. */
    std::size_t stepsDone = 0, stagedStepsDone = 0;
    /** Stepped form: steps of a staged transform per slice of samples. */
    static constexpr std::size_t stagedStepsPerSlice = 1;

    /** Extra wait in samples, 0 … Block / 2. */
    std::size_t lag = 0;
    /** True spreads the work; false does it in the call that completes a block. */
    bool spread = true;
    /** Received samples at which the forward and the inverse transform fall. */
    std::size_t forwardAt = Block / 8, inverseAt = 7 * Block / 8;
};
