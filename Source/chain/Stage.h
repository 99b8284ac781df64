#pragma once

#include "BlockSettings.h"
#include "Silence.h"
#include "dsp/StereoSample.h"

#include <cstdint>

/** What every stage of the chain offers the block, from one place:

        void prepare (double hostRate, double engineRate);  sizes lines and writes coefficients
        void reset() noexcept;                               clears every state
        void setBlock (const BlockSettings&) noexcept;       targets and coefficients, once a block
        void process (const Run&) noexcept;                  a run of samples in place
        void skipZeros (const Skip&) noexcept;               moves on over exact zeros as processing them would
        bool settle() noexcept;                              tiny states to +0.0; true if its filters rest
        bool rests (const Quiet&) const noexcept;            true if zeros in would give zeros out, unchanged

    A stage at the engine rate sees the tail's samples; one at the host rate sees the wet
    signal and, beside it, the dry signal the mix and the bypass need. */
namespace chain
{
/** One run of samples through a stage. */
struct Run
{
    /** The signal the stage works on, in place. */
    StereoSample* wet;
    /** The dry signal beside it: the gained input until the mix delays it (host rate only). */
    StereoSample* dry;
    /** Samples in the run. */
    int count;
};

/** A stretch of exact silence the idle path moves the chain over. */
struct Skip
{
    /** Host samples and engine samples of the stretch. */
    int hostSamples, engineSamples;
};

/** What the idle path knows of the silence that reached the chain. */
struct Quiet
{
    /** Host samples of exact silence at the chain's input (into the dry delay). */
    std::uint64_t inputZeros;
};

/** Counts the exact zeros (+0.0) that have gone into a line since anything else did. */
class ZeroRun
{
public:
    /** Counts a run that went in. */
    void note (const StereoSample* samples, int count) noexcept
    {
        zeros = silence::heardIn (samples, count) ? 0 : zeros + (std::uint64_t) count;
    }
    /** Counts `count` zeros that went in. */
    void noteZeros (int count) noexcept { zeros += (std::uint64_t) count; }
    /** True if at least `length` zeros went in since anything else. */
    bool covers (std::uint64_t length) const noexcept { return zeros >= length; }
    /** Starts the count over. */
    void reset() noexcept { zeros = 0; }

private:
    std::uint64_t zeros = 0;
};
} // namespace chain
