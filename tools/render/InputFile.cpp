// The renderer's input file: opened only when it is a regular file, and checked against its own
// header before anything is allocated.

#include "InputFile.h"
#include "state/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <limits>

juce::String shortNumber (double value)
{
    auto text = juce::String (juce::String (value, 6).getDoubleValue());
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}

namespace
{
/** The channel count and sample width a WAV or AIFF header states, before JUCE's reader reads them. */
struct FrameLayout
{
    unsigned channels = 0, bits = 0;
};

/** The widest frame JUCE's WAV and AIFF readers can read: they read through a buffer of this
    many bytes, whole frames at a time, and a wider frame makes them loop for ever reading none. */
constexpr unsigned readerBufferBytes = 480 * 3 * 4;

/** The file rebuilt with only the chunks that carry audio: "fmt " and "data" of a RIFF WAVE,
    "COMM" and "SSND" of an AIFF (or AIFC) FORM; nothing for any other file. JUCE's readers
    also parse metadata chunks (cue points, loops, markers, text) and take the counts in them on
    trust: a 62-byte file whose cue count ran to hundreds of millions kept one busy for minutes.
    The audio chunk keeps its claimed size, so a file that claims more than it holds is still
    seen as such; only the bytes that are there are copied. The format chunk's channel count and
    sample width, as its header states them, go to `layout`. */
std::unique_ptr<juce::InputStream> audioChunksOnly (juce::InputStream& in, FrameLayout& layout)
{
    char kind[4] {}, form[4] {};
    if (in.read (kind, 4) != 4)
        return nullptr;
    const bool riff = std::memcmp (kind, "RIFF", 4) == 0, aiff = std::memcmp (kind, "FORM", 4) == 0;
    in.readInt(); // the outer size: rebuilt below
    if (! (riff || aiff) || in.read (form, 4) != 4
        || ! (riff ? std::memcmp (form, "WAVE", 4) == 0 : std::memcmp (form, "AIFF", 4) == 0 || std::memcmp (form, "AIFC", 4) == 0))
        return nullptr;

    const char* const formatId = riff ? "fmt " : "COMM";
    const char* const audioId = riff ? "data" : "SSND";
    juce::MemoryBlock format, audio;
    juce::uint32 audioClaimed = 0;
    bool haveFormat = false, haveAudio = false;
    while (! in.isExhausted() && ! (haveFormat && haveAudio))
    {
        char id[4] {};
        if (in.read (id, 4) != 4)
            break;
        const auto size = (juce::uint32) (riff ? in.readInt() : in.readIntBigEndian());
        const auto start = in.getPosition();
        const auto available = (juce::uint32) std::min<juce::int64> (size, in.getTotalLength() - start);
        const bool isFormat = std::memcmp (id, formatId, 4) == 0 && ! haveFormat;
        const bool isAudio = std::memcmp (id, audioId, 4) == 0 && ! haveAudio;
        if (isFormat || isAudio)
        {
            auto& block = isFormat ? format : audio;
            block.setSize (available);
            if (in.read (block.getData(), (int) available) != (int) available)
                return nullptr;
            (isFormat ? haveFormat : haveAudio) = true;
            if (isAudio)
                audioClaimed = size;
        }
        // Chunks are padded to an even length.
        if (! in.setPosition (start + (juce::int64) size + (juce::int64) (size & 1)))
            break;
    }
    if (! (haveFormat && haveAudio))
        return nullptr;

    // "fmt ": format, channels, rate, bytes a second, block, bits (little-endian);
    // "COMM": channels, frames, bits, rate (big-endian).
    const auto* fields = static_cast<const juce::uint8*> (format.getData());
    const size_t channelsAt = riff ? 2 : 0, bitsAt = riff ? 14 : 6;
    if (format.getSize() < bitsAt + 2)
        return nullptr;
    const auto field = [&] (size_t at)
    { return riff ? (unsigned) (fields[at] | (fields[at + 1] << 8)) : (unsigned) ((fields[at] << 8) | fields[at + 1]); };
    layout = { field (channelsAt), field (bitsAt) };

    juce::MemoryOutputStream out;
    const auto writeSize = [&] (juce::uint32 value) { riff ? out.writeInt ((int) value) : out.writeIntBigEndian ((int) value); };
    out.write (kind, 4);
    writeSize ((juce::uint32) (4 + 8 + format.getSize() + (format.getSize() & 1) + 8 + audio.getSize()));
    out.write (form, 4);
    out.write (formatId, 4);
    writeSize ((juce::uint32) format.getSize());
    out << format;
    if ((format.getSize() & 1) != 0)
        out.writeByte (0);
    out.write (audioId, 4);
    writeSize (audioClaimed);
    out << audio;
    return std::make_unique<juce::MemoryInputStream> (out.getMemoryBlock(), true);
}

/** True for a format that stores samples as they are, so that its length follows from its size. */
bool isUncompressed (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName()
        || reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
}
} // namespace

juce::AudioBuffer<float> readInput (const juce::File& file, double& fileRate)
{
    const auto path = file.getFullPathName().toStdString();
    auto failure = RegularFileStream::Failure::none;
    juce::String whyNot;
    auto stream = RegularFileStream::open (file, failure, whyNot);
    if (failure == RegularFileStream::Failure::missing)
        throw RenderError ("input file not found: " + path);
    if (failure == RegularFileStream::Failure::notRegular)
        throw RenderError ("input " + whyNot.toStdString() + ": " + path);
    if (stream == nullptr)
        throw RenderError ("cannot read input file " + path + ": " + whyNot.toStdString());
    const auto fileSize = stream->getTotalLength();

    FrameLayout layout;
    auto audioOnly = audioChunksOnly (*stream, layout);
    if (audioOnly == nullptr)
        throw RenderError ("cannot decode audio file (a WAV or AIFF file is needed): " + path);
    // The reader takes the header's word for the depth: another depth would decode as garbage
    // (and above 64 bits it works out the frame from other fields). Checked on the header's own
    // fields, before any reader sees them.
    if (layout.bits != 8 && layout.bits != 16 && layout.bits != 24 && layout.bits != 32)
        throw RenderError ("unsupported bit depth " + std::to_string (layout.bits) + ": " + path);
    if (layout.channels * (layout.bits / 8) > readerBufferBytes)
        throw RenderError ("input file has too many channels: " + std::to_string (layout.channels) + " of "
                           + std::to_string (layout.bits) + " bits, at most "
                           + std::to_string (readerBufferBytes / (layout.bits / 8)) + " at that depth: " + path);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (audioOnly)));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        throw RenderError ("cannot decode audio file: " + path);

    // Refused rather than resampled: from 1 Hz the resampled input alone outgrows memory, and
    // at megahertz rates the file holds nothing the plug-in could play.
    if (! (reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate))
    {
        const auto rate = reader->sampleRate;
        const bool whole = std::abs (rate) < 1.0e12 && rate == std::floor (rate); // "10000000", not "1e+07"
        throw RenderError ("input sample rate " + (whole ? juce::String ((juce::int64) rate) : shortNumber (rate)).toStdString()
                           + " Hz lies outside " + shortNumber (lowestRate).toStdString() + " to "
                           + shortNumber (highestRate).toStdString() + " Hz: " + path);
    }

    if (isUncompressed (*reader))
    {
        // The reader takes the header's word for the length too, and a claimed length is
        // allocated in full (zeros past the end of the file), so a 10 KB file could ask for
        // gigabytes. A header and a data chunk take at least 44 bytes besides the samples.
        const auto bits = reader->bitsPerSample;
        if (bits != layout.bits)
            throw RenderError ("unsupported bit depth " + std::to_string (bits) + ": " + path);
        const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) (bits / 8);
        const auto sampleBytes = fileSize - 44;
        if (sampleBytes < frameBytes || reader->lengthInSamples > sampleBytes / frameBytes)
            throw RenderError ("input file claims " + std::to_string (reader->lengthInSamples) + " samples of "
                               + std::to_string (reader->numChannels) + " channels but holds "
                               + std::to_string (fileSize) + " bytes: " + path);
    }
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        throw RenderError ("input file too long: " + path);

    fileRate = reader->sampleRate;
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (2, length);
    reader->read (&audio, 0, length, 0, true, true); // a mono file fills both channels
    return audio;
}
