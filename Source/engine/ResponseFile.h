#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

/** A player's own impulse response, as the plug-in keeps it in its state: what it was called,
    where it came from, and its samples, losslessly. Immutable once made; shared between the
    state, the window and the loading thread. */
struct ResponseFile
{
    /** The file's name without its folder, as the window shows it. */
    juce::String name;
    /** Where it was loaded from: shown, never needed again. */
    juce::String path;
    /** The samples kept (at most maxSeconds of them, at the file's own rate; one, two or four
        channels): FLAC for integer files of up to 24 bits, a 32-bit WAV otherwise. */
    juce::MemoryBlock audio;
};

namespace ResponseFiles
{
/** Largest file read from disk. */
constexpr std::size_t maxFileBytes = std::size_t (64) << 20;
/** Largest kept audio, as a state or preset carries it: ten seconds of stereo at 384 kHz in
    32 bits fit. */
constexpr std::size_t maxAudioBytes = std::size_t (32) << 20;
/** Longest part of a file kept, in seconds; a longer file keeps its start and fades out. */
constexpr double maxSeconds = 10.0;
/** Fade at a cut (the kept length, or the engines' own), in seconds. */
constexpr double cutFadeSeconds = 0.05;
/** Energy per channel, ∫h² dt in seconds, of the part of the built-in responses that plays: the
    median of the bank (−33 dB). A player's response is scaled to it, so that moving between a
    built-in and a file keeps the level. */
constexpr double referenceEnergy = 5.0e-4;

/** Most a response is raised to reach the reference (40 dB): a file that is nearly silent
    stays quiet rather than bringing its noise up to full level. */
constexpr double maxLevelGain = 100.0;

/** A file from disk made into a ResponseFile, or the one-line reason it was refused. */
struct Loaded
{
    std::shared_ptr<const ResponseFile> file;
    /** Why it was refused ("not an audio file"); empty when it was taken. */
    juce::String problem;
    /** The file's own length in seconds, and whether it was cut to maxSeconds. */
    double seconds = 0.0;
    bool shortened = false;
};

/** Reads, checks and keeps a file: WAV, AIFF or FLAC; mono, stereo or four-channel true stereo
    (left to left, left to right, right to left, right to right); 8 to 384 kHz; 8 to 32-bit
    integers or 32-bit floats. Allocates and takes tens of milliseconds: not on the
    audio thread. */
Loaded load (const juce::File& file);

/** Kept audio decoded for playing, at the file's rate: two channels (a mono file on both), or
    a true-stereo file's four as it holds them. */
struct Decoded
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Decodes kept audio, with the same checks as a file from disk; nothing if it is not
    audio the plug-in keeps. */
std::optional<Decoded> decode (const juce::MemoryBlock& audio);

/** True if `audio` is kept audio the plug-in could play (its header checked; not decoded). */
bool isPlayable (const juce::MemoryBlock& audio);

/** The gain that brings `count` frames of `samples` (at `rate`) to referenceEnergy per output
    (four channels feed two); 1 for silence. */
float levelFor (const juce::AudioBuffer<float>& samples, int count, double rate);
} // namespace ResponseFiles

/** The player's response the loading thread may be asked for, under the index the processor
    gave it. The processor holds one at a time; the loader looks it up (never the audio thread). */
class HeldResponse
{
public:
    /** The index of a held response: past the bank, cycling through `slots` values, so that a
        request for an older file can never meet a newer one's. */
    static constexpr int slots = 1024;

    /** Holds `file` under `index` (any thread but the audio thread). */
    void hold (std::shared_ptr<const ResponseFile> held, int heldIndex)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        file = std::move (held);
        index = heldIndex;
    }
    /** The response held under `wanted`, or nothing. */
    std::shared_ptr<const ResponseFile> find (int wanted) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return wanted == index ? file : nullptr;
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<const ResponseFile> file;
    int index = -1;
};
