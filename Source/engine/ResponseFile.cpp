/*
 * Turns an audio file from disk into compact kept audio, and kept audio back into samples to play.
 * Loading reads the bytes, opens them through a shared format check, cuts them to the kept length
 * and re-encodes them; each way out sets either the file or a one-line problem. Decoding and the
 * playability test put kept bytes through the same check, with limits on size and length added.
 * The level calculation works on decoded samples alone, and the functions share no mutable state.
 */
#include "ResponseFile.h"

#include "state/AudioFileGuard.h"
#include "state/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace ResponseFiles
{
namespace
{
using AudioFileGuard::Refusal;

// Counts whole units of 2^20 bytes, rounding down, so 64 << 20 gives "64 MB".
juce::String sizeInMegabytes (std::size_t bytes)
{
    return juce::String ((int) (bytes >> 20)) + " MB";
}

/** The one line the window shows for a refusal. */
juce::String describe (const AudioFileGuard::Opened& opened)
{
    switch (opened.refusal)
    {
        case Refusal::none:        return {};
        case Refusal::notAudio:    return "not an audio file (WAV, AIFF or FLAC)";
        case Refusal::badDepth:    return juce::String (opened.bits) + "-bit samples: use 16, 24 or 32 bits";
        case Refusal::tooWide:     return juce::String (opened.channels) + " channels: use mono, stereo or four-channel true stereo";
        case Refusal::undecodable: return "the audio in it cannot be read";
        case Refusal::badRate:     return "a sample rate of " + juce::String (opened.sampleRate, 0) + " Hz: use 8 to 384 kHz";
        case Refusal::claimsMore:  return "cut short: it holds less audio than its header says";
        case Refusal::tooLong:     return "too long";
    }
    return {};
}

/** The file's reader, checked: WAV, AIFF or FLAC; one, two or four channels. */
AudioFileGuard::Opened openChecked (juce::InputStream& in)
{
    auto opened = AudioFileGuard::open (in, true);
    // Three channels, for instance, become a refusal here even though the guard returned a reader.
    if (opened.reader != nullptr && opened.reader->numChannels != 1 && opened.reader->numChannels != 2 && opened.reader->numChannels != 4)
    {
        // Copied before the reader goes, because describe() prints the count.
        opened.channels = opened.reader->numChannels;
        opened.reader.reset();
        opened.refusal = Refusal::tooWide;
    }
    return opened;
}

/** Frames kept of a file at `rate`. */
juce::int64 keptFrames (double rate)
{
    // Rounds down to whole frames: 44100 Hz gives 441000.
    return (juce::int64) std::floor (maxSeconds * rate);
}

/** Kept audio's reader, checked as a file's is: no reader for anything larger than a state may
    carry, or longer than a file keeps (a frame of slack for the rounding). */
AudioFileGuard::Opened openKept (const juce::MemoryBlock& audio)
{
    // Refused before any parsing; callers take the missing reader as the refusal.
    if (audio.isEmpty() || audio.getSize() > maxAudioBytes)
        return {};
    juce::MemoryInputStream in (audio, false);
    auto opened = openChecked (in);
    if (opened.reader != nullptr && opened.reader->lengthInSamples > keptFrames (opened.reader->sampleRate) + 1)
        opened.reader.reset();
    return opened;
}

/** The kept samples, encoded without loss: FLAC for integers of up to 24 bits, else 32-bit floats. */
juce::MemoryBlock encode (const juce::AudioBuffer<float>& samples, double rate, const juce::AudioFormatReader& source)
{
    juce::MemoryBlock encoded;
    // Floating-point sources and 32-bit integers take the WAV path.
    const bool integers = ! source.usesFloatingPointData && source.bitsPerSample <= 24;
    std::unique_ptr<juce::AudioFormat> format;
    if (integers)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    // Integer depths round up to one of two sizes: 8 becomes 16, and 20 becomes 24.
    const int bits = integers ? (source.bitsPerSample <= 16 ? 16 : 24) : 32;

    auto* stream = new juce::MemoryOutputStream (encoded, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, rate, (unsigned) samples.getNumChannels(), bits, {}, 5));
    if (writer == nullptr)
    {
        // The writer owns the stream only once it has been created, so after a failure it is still
        // ours to free.
        delete stream;
        return {};
    }
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        return {};
    // This must come before the return: the block is complete only when the writer and its stream
    // are gone.
    writer.reset(); // flushes into `encoded`
    return encoded;
}
} // namespace

Loaded load (const juce::File& file)
{
    Loaded loaded;
    const auto name = file.getFileName();
    juce::MemoryBlock bytes;
    // Each refusal returns with no file set, so a caller can tell success by the pointer.
    switch (readRegularFile (file, bytes, maxFileBytes))
    {
        case FileRead::read:           break;
        case FileRead::missing:        loaded.problem = "cannot read " + name + ": it is not there"; return loaded;
        case FileRead::notRegularFile: loaded.problem = "cannot read " + name + ": not a regular file"; return loaded;
        case FileRead::tooLarge:       loaded.problem = name + " is larger than " + sizeInMegabytes (maxFileBytes); return loaded;
        case FileRead::failed:         loaded.problem = "cannot read " + name; return loaded;
    }

    juce::MemoryInputStream in (bytes, false);
    auto opened = openChecked (in);
    if (opened.reader == nullptr)
    {
        loaded.problem = name + ": " + describe (opened);
        return loaded;
    }

    auto& reader = *opened.reader;
    // Twelve seconds at 48 kHz hold 576000 frames: 480000 are kept, seconds stays 12 and shortened
    // becomes true.
    const auto frames = juce::jmin (reader.lengthInSamples, keptFrames (reader.sampleRate));
    loaded.seconds = (double) reader.lengthInSamples / reader.sampleRate;
    loaded.shortened = frames < reader.lengthInSamples;

    // The narrowing to int holds because the frames are already capped: 3840000 at 384 kHz.
    juce::AudioBuffer<float> samples ((int) reader.numChannels, (int) frames);
    if (! reader.read (&samples, 0, (int) frames, 0, true, true))
    {
        // Builds a refusal by hand so that a failed read gets the same wording as a failed open.
        loaded.problem = name + ": " + describe (AudioFileGuard::Opened { nullptr, Refusal::undecodable });
        return loaded;
    }

    auto kept = std::make_shared<ResponseFile>();
    kept->name = name;
    kept->path = file.getFullPathName();
    kept->audio = encode (samples, reader.sampleRate, reader);
    // The same limit as openKept() applies, so audio accepted here is not refused for its size
    // later. Ten seconds of four-channel 32-bit floats at 384 kHz come to about 61 million bytes
    // and stop here.
    if (kept->audio.isEmpty() || kept->audio.getSize() > maxAudioBytes)
    {
        loaded.problem = "cannot keep " + name;
        return loaded;
    }
    // From here the response is reachable only through a pointer to const.
    loaded.file = std::move (kept);
    return loaded;
}

std::optional<Decoded> decode (const juce::MemoryBlock& audio)
{
    auto opened = openKept (audio);
    if (opened.reader == nullptr)
        return std::nullopt;

    Decoded decoded;
    decoded.sampleRate = opened.reader->sampleRate;
    // Fits an int, since openKept() has bounded the length.
    const int frames = (int) opened.reader->lengthInSamples;
    decoded.samples.setSize (opened.reader->numChannels == 4 ? 4 : 2, frames);
    // setSize() does not zero new memory by default.
    decoded.samples.clear();
    if (! opened.reader->read (&decoded.samples, 0, frames, 0, true, true)) // a mono file fills both channels
        return std::nullopt;
    return decoded;
}

// Stops after the header check, so samples that fail to decode are noticed only by decode().
bool isPlayable (const juce::MemoryBlock& audio)
{
    return openKept (audio).reader != nullptr;
}

// The sum of squares divided by the rate approximates the integral of h² over time. A mono file
// decoded to two equal channels is summed twice and halved, so it gets the same gain as one
// channel would.
float levelFor (const juce::AudioBuffer<float>& samples, int count, double rate)
{
    double energy = 0.0;
    count = juce::jmin (count, samples.getNumSamples());
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
    {
        const auto* x = samples.getReadPointer (channel);
        for (int n = 0; n < count; ++n)
            energy += (double) x[n] * (double) x[n];
    }
    // Per output: a true-stereo response's four paths feed two outputs.
    energy /= (double) juce::jlimit (1, 2, samples.getNumChannels()) * rate;
    // Written as a negated comparison so that NaN, which compares false, also ends in unity gain.
    if (! (energy > 0.0) || ! std::isfinite (energy))
        return 1.0f;
    // The square root turns an energy ratio into an amplitude gain: four times the reference,
    // 2.0e-3, gives 0.5.
    return (float) juce::jmin (maxLevelGain, std::sqrt (referenceEnergy / energy));
}
} // namespace ResponseFiles
