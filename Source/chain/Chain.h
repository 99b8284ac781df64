#pragma once

#include "Drive.h"
#include "DryWetMix.h"
#include "Filters.h"
#include "Gains.h"
#include "PreDelay.h"
#include "Stage.h"
#include "TailAlignment.h"
#include "VibratoStage.h"
#include "WidenerTone.h"

#include <tuple>
#include <utility>

namespace chain
{
/** The stages of the signal chain in the order a sample goes through them, in three lists:
    the input before the engines, the tail after them (engine rate) and the wet signal after
    the engines join (host rate). Everything the block and the idle path do to the stages goes
    through here, so a stage joins the chain by joining a list. */
class Chain
{
public:
    /** The input before the engines. */
    using Input = std::tuple<InputGain>;
    /** The tail engines' output, at the engine rate. */
    using Tail = std::tuple<TailAlignment, VibratoStage>;
    /** The wet signal after head and tail join, with the dry beside it, at the host rate. */
    using Wet = std::tuple<WidenerTone, Drive, Filters, PreDelay, DryWetMix, OutputGain, BypassFade>;

    void prepare (double hostRate, double engineRate)
    {
        forEach ([&] (auto& stage) { stage.prepare (hostRate, engineRate); });
    }
    void reset() noexcept
    {
        forEach ([] (auto& stage) { stage.reset(); });
    }
    /** Writes the block's targets and coefficients into every stage. */
    void setBlock (const BlockSettings& settings) noexcept
    {
        forEach ([&] (auto& stage) { stage.setBlock (settings); });
    }

    /** The gained input, in place. */
    void processInput (const Run& run) noexcept { processList (input, run); }
    /** The aligned (and modulated) tail, in place. */
    void processTail (const Run& run) noexcept { processList (tail, run); }
    /** The wet signal, in place, ending as the output; the dry beside it is used up. */
    void processWet (const Run& run) noexcept { processList (wet, run); }

    /** Moves every stage on over exact zeros as processing them would. */
    void skipZeros (const Skip& skip) noexcept
    {
        forEach ([&] (auto& stage) { stage.skipZeros (skip); });
    }
    /** After a block of silence: settles every stage's tiny states (all of them, whatever the
        outcome) and says whether zeros in would now give zeros out, with nothing moving. */
    bool settleAndRests (const Quiet& quiet) noexcept
    {
        bool rests = true;
        forEach ([&] (auto& stage) { rests &= stage.settle(); });
        forEach ([&] (auto& stage) { rests = rests && stage.rests (quiet); });
        return rests;
    }

    /** The tail alignment, which the engines' head start sets. */
    TailAlignment& tailAlignment() noexcept { return std::get<TailAlignment> (tail); }

private:
    template <typename List>
    static void processList (List& list, const Run& run) noexcept
    {
        std::apply ([&] (auto&... stage) { (stage.process (run), ...); }, list);
    }
    template <typename Function>
    void forEach (Function&& function)
    {
        std::apply ([&] (auto&... stage) { (function (stage), ...); }, input);
        std::apply ([&] (auto&... stage) { (function (stage), ...); }, tail);
        std::apply ([&] (auto&... stage) { (function (stage), ...); }, wet);
    }

    Input input;
    Tail tail;
    Wet wet;
};
} // namespace chain
