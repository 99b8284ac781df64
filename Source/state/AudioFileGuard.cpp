#include "AudioFileGuard.h"

#include <cstring>
#include <limits>

namespace AudioFileGuard
{
namespace
{
/** The file rebuilt with only the chunks that carry audio: "fmt " and "data" of a RIFF WAVE,
    "COMM" and "SSND" of an AIFF (or AIFC) FORM; nothing for any other file. JUCE's readers
    also parse metadata chunks (cue points, loops, markers, text) and take the counts in them on
    trust: a 62-byte file whose cue count ran to hundreds of millions kept one busy for minutes.
    The audio chunk keeps its claimed size, so a file that claims more than it holds is still
    seen as such; only the bytes that are there are copied. The format chunk's channel count and
    sample width, as its header states them, go to `opened`. */
std::unique_ptr<juce::InputStream> audioChunksOnly (juce::InputStream& in, Opened& opened)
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
    opened.channels = field (channelsAt);
    opened.bits = field (bitsAt);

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

/** Refused rather than resampled: from 1 Hz the resampled audio alone outgrows memory, and at
    megahertz rates the file holds nothing the plug-in could play. */
bool hasPlayableRate (const juce::AudioFormatReader& reader)
{
    return reader.sampleRate >= lowestRate && reader.sampleRate <= highestRate;
}

Opened refused (Opened opened, Refusal why)
{
    if (opened.reader != nullptr)
    {
        opened.sampleRate = opened.reader->sampleRate;
        opened.frames = opened.reader->lengthInSamples;
        opened.readerChannels = opened.reader->numChannels;
    }
    opened.reader.reset();
    opened.refusal = why;
    return opened;
}
} // namespace

Opened open (juce::InputStream& in, bool allowFlac)
{
    Opened opened;
    const auto fileSize = in.getTotalLength();
    const auto start = in.getPosition();

    char magic[4] {};
    const bool flac = in.read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0;
    in.setPosition (start);

    if (flac)
    {
        if (! allowFlac)
            return refused (std::move (opened), Refusal::notAudio);
        // libFLAC reads what it needs from a copy, so the caller's stream stays its own.
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes);
        juce::FlacAudioFormat format;
        opened.reader.reset (format.createReaderFor (new juce::MemoryInputStream (std::move (bytes)), true));
        if (opened.reader == nullptr || opened.reader->lengthInSamples <= 0 || opened.reader->numChannels == 0)
            return refused (std::move (opened), Refusal::undecodable);
        opened.channels = opened.reader->numChannels;
        opened.bits = opened.reader->bitsPerSample;
        if (! hasPlayableRate (*opened.reader))
            return refused (std::move (opened), Refusal::badRate);
    }
    else
    {
        auto audioOnly = audioChunksOnly (in, opened);
        if (audioOnly == nullptr)
            return refused (std::move (opened), Refusal::notAudio);
        // The reader takes the header's word for the depth: another depth would decode as garbage
        // (and above 64 bits it works out the frame from other fields). Checked on the header's
        // own fields, before any reader sees them.
        if (opened.bits != 8 && opened.bits != 16 && opened.bits != 24 && opened.bits != 32)
            return refused (std::move (opened), Refusal::badDepth);
        if (opened.channels * (opened.bits / 8) > Opened::readerBufferBytes)
            return refused (std::move (opened), Refusal::tooWide);

        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), false);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        opened.reader.reset (formats.createReaderFor (std::move (audioOnly)));
        if (opened.reader == nullptr || opened.reader->lengthInSamples <= 0 || opened.reader->numChannels == 0)
            return refused (std::move (opened), Refusal::undecodable);
        if (! hasPlayableRate (*opened.reader))
            return refused (std::move (opened), Refusal::badRate);

        // The reader takes the header's word for the length too, and a claimed length is
        // allocated in full (zeros past the end of the file), so a 10 KB file could ask for
        // gigabytes. A header and a data chunk take at least 44 bytes besides the samples.
        const auto bits = opened.reader->bitsPerSample;
        if (bits != opened.bits)
            return refused (std::move (opened), Refusal::badDepth);
        const auto frameBytes = (juce::int64) opened.reader->numChannels * (juce::int64) (bits / 8);
        const auto sampleBytes = fileSize - 44;
        if (sampleBytes < frameBytes || opened.reader->lengthInSamples > sampleBytes / frameBytes)
            return refused (std::move (opened), Refusal::claimsMore);
    }

    if (opened.reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        return refused (std::move (opened), Refusal::tooLong);
    opened.sampleRate = opened.reader->sampleRate;
    opened.frames = opened.reader->lengthInSamples;
    opened.readerChannels = opened.reader->numChannels;
    return opened;
}
} // namespace AudioFileGuard
