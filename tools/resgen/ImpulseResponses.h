#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace resgen
{
/** One impulse response of the bank: its file name and exact length in frames. */
struct ImpulseResponseFile
{
    const char* fileName;   ///< original file name, as embedded
    int frames;             ///< sample frames at 44.1 kHz
};

/** The 38 responses of the bank, in bank order. */
const std::vector<ImpulseResponseFile>& impulseResponseFiles();

/** A synthesised stereo response, before quantisation. */
struct StereoResponse
{
    std::vector<float> left, right;
};

/** Synthesises response `index` of the bank (deterministic). */
StereoResponse synthesiseImpulseResponse (int index);

/** Mean power gain of the response for pink noise (20 Hz - 20 kHz), averaged over both
    channels: 1 is the gain of a unit impulse. */
double pinkNoisePowerGain (const StereoResponse& response);

/** Writes RIFF/WAVE: "JUNK" (28 bytes), "fmt " (16 bytes, PCM, 2 ch, 44.1 kHz, 24 bits), "data". */
bool writeWave24 (const StereoResponse& response, const juce::File& file);

/** Synthesises and writes every response of the bank into `outputDirectory`, using
    `threads` worker threads; prints one line of measurements per response. */
bool writeImpulseResponses (const juce::File& outputDirectory, int threads);
} // namespace resgen
