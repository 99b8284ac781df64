#pragma once

#include <cstddef>

/** Moves a block-scheduled engine over `count` samples of silence exactly as feeding it zeros
    would, for an engine whose input block and output hold only zeros: the samples between
    two points of block work (engine.plainRun) would only store and read zeros, so they are
    counted off (engine.stepPlain); the sample that does block work goes through processed(). */
template <typename Sample, typename Engine>
void skipSilentRuns (Engine& engine, std::size_t count) noexcept
{
    while (count > 0)
    {
        const auto run = engine.plainRun (count);
        engine.stepPlain (run);
        count -= run;
        if (count > 0)
        {
            engine.processed (Sample (0));
            --count;
        }
    }
}
