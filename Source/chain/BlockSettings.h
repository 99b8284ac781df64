#pragma once

/** What one block runs the chain with, read once from the parameters at the block's start.
    The idle path compares it with the last block's: a block of silence may skip the chain only
    while nothing here has moved. */
struct BlockSettings
{
    /** "HiFi" and "Modulate". */
    bool hifi = false, modulate = true;
    /** Wet amount of the bypass cross-fade's target (0 bypassed, 1 playing). */
    float bypassTarget = 1.0f;
    /** "Mix" target, 0 … 1. */
    float mixTarget = 0.33f;
    /** "Lowpass" and "Highpass" cutoffs in Hz. */
    float lowpassCutoff = 20000.0f, highpassCutoff = 20.0f;
    /** "Pre Delay" target in host samples. */
    float preDelayTarget = 0.0f;
    /** "Drive" as the stage takes it. */
    float drive = 1.0f;
    /** Linear input and output gain targets. */
    float inputGainTarget = 1.0f, outputGainTarget = 1.0f;
    /** Read delay of the tail's alignment behind the head, in engine samples. */
    float tailReadDelay = 0.0f;
    /** Host samples the wet waits for so upsampled engines answer when 48 kHz ones would. */
    float wetAlignment = 0.0f;
    /** Host and engine rates. */
    double hostRate = 0.0, engineRate = 0.0;

    /** Equal when every field is (floats compared as values). */
    friend bool operator== (const BlockSettings& a, const BlockSettings& b) noexcept
    {
        return a.hifi == b.hifi && a.modulate == b.modulate && a.bypassTarget == b.bypassTarget && a.mixTarget == b.mixTarget
               && a.lowpassCutoff == b.lowpassCutoff && a.highpassCutoff == b.highpassCutoff && a.preDelayTarget == b.preDelayTarget
               && a.drive == b.drive && a.inputGainTarget == b.inputGainTarget && a.outputGainTarget == b.outputGainTarget
               && a.tailReadDelay == b.tailReadDelay && a.wetAlignment == b.wetAlignment && a.hostRate == b.hostRate
               && a.engineRate == b.engineRate;
    }
    friend bool operator!= (const BlockSettings& a, const BlockSettings& b) noexcept { return ! (a == b); }
};
