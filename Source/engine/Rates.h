#pragma once

#include <cstddef>

/** How the plug-in's rates follow the host's: the engines' own rate, the latency, the tail's
    alignment and the tail hosts are told about. Pure functions of the rate; any thread. */
namespace rates
{
/** Longest "Pre Delay", in milliseconds. */
inline constexpr float maxPreDelayMs = 80.0f;

/** Latency reported to the host: 1.5 ms, truncated to whole samples. */
int latencySamplesFor (double sampleRate) noexcept;
/** 2^floor(log2(rate / 40 kHz)): the octave of 40 kHz a host rate lies in. */
double rateFactorFor (double sampleRate) noexcept;
/** Host samples per engine sample: at high rates the engines run at the host rate divided by
    this, so they cover the same seconds of response at the same cost per second (1 below
    80 kHz, 2 up to 160 kHz, 4 up to 320 kHz, 8 above). */
int engineDecimationFor (double sampleRate) noexcept;
/** Engine samples per host sample: below 40 kHz the engines run at twice the host rate, so
    their block latency and the response they hold stay alike in seconds. */
int engineUpsamplingFor (double sampleRate) noexcept;
/** The rate the convolution engines, the tail alignment and the vibrato run at. */
double engineRateFor (double sampleRate) noexcept;
/** Delay behind the tail engines, in engine samples, that makes the tail join the head 2,048
    samples in, 4 ms early (earlier by the vibrato's centre delay when it follows). */
float tailAlignmentFor (double engineRate, bool modulate) noexcept;
/** How long the output rings after the input ends, as hosts are told: a response of this many
    seconds as the engines hold it at this host rate, behind the longest pre-delay and the
    tail's alignment. */
double tailLengthFor (double responseSeconds, double hostRate) noexcept;
/** Samples the tail engines spread each block's work over at this engine rate. */
std::size_t tailLookaheadFor (double engineRate) noexcept;
} // namespace rates
