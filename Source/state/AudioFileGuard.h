#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens audio files from outside (the renderer's input, a player's impulse response, one kept
    in a state) so that a crafted header cannot make a reader loop, allocate gigabytes or decode
    garbage: WAV and AIFF are rebuilt from their audio chunks alone and their headers checked
    against their size before a reader sees them; FLAC goes to libFLAC, which checks its own. */
namespace AudioFileGuard
{
/** Why a file was refused. */
enum class Refusal
{
    none,
    notAudio,    ///< not a WAV, AIFF or (where allowed) FLAC file
    badDepth,    ///< a sample width the readers would misread
    tooWide,     ///< frames wider than the readers read
    undecodable, ///< the reader could not make sense of it, or it holds no samples
    badRate,     ///< a sample rate outside 8 to 384 kHz
    claimsMore,  ///< the header claims more samples than the file holds
    tooLong      ///< more frames than fit in an int buffer of two channels
};

/** A reader for a checked file, or the refusal; the header's own channel count and width. */
struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    Refusal refusal = Refusal::none;
    unsigned channels = 0, bits = 0;
    /** What the reader found, where it got that far: rate, frames and channels. */
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    unsigned readerChannels = 0;
    /** Widest frame the WAV and AIFF readers read, in bytes. */
    static constexpr unsigned readerBufferBytes = 480 * 3 * 4;
};

/** The sample rates the plug-in is made for. */
constexpr double lowestRate = 8000.0, highestRate = 384000.0;

/** Opens `in` (a whole file, `in` at its start) as WAV or AIFF, or FLAC if `allowFlac`. */
Opened open (juce::InputStream& in, bool allowFlac);
} // namespace AudioFileGuard
