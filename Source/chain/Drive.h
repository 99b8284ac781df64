#pragma once

#include "DriveStage.h"
#include "Stage.h"

namespace chain
{
/** The drive stage on the wet signal (host rate). */
class Drive
{
public:
    void prepare (double hostRate, double)
    {
        stage.prepare (hostRate);
        if (! settled)
        {
            // A new instance starts at rest on silence, so it does not thump while the DC
            // blocker would settle on the shaper's offset.
            stage.restOnSilence();
            settled = true;
        }
    }
    /** The blocker keeps its state: it rests on the shaper's offset, not at zero. */
    void reset() noexcept {}
    void setBlock (const BlockSettings& settings) noexcept
    {
        stage.setDrive (settings.drive);
        stage.harmonicWeights[0] = 6.0;
        stage.harmonicWeights[1] = 1.0;
    }
    void process (const Run& run) noexcept { stage.processAll (run.wet, run.count); }
    void skipZeros (const Skip&) noexcept {}
    bool settle() noexcept { return true; }
    bool rests (const Quiet&) const noexcept { return stage.restsOnSilence(); }

private:
    DriveStage stage;
    /** False until the DC blocker has been set at rest for silence. */
    bool settled = false;
};
} // namespace chain
