// The renderer's input file: opened only when it is a regular file, and checked against its own
// header before anything is allocated.

#include "InputFile.h"
#include "state/AudioFileGuard.h"
#include "state/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <limits>

// Turns an audio file on disk into a two-channel float buffer, or into a RenderError whose text
// names the path. Two gates run in order: RegularFileStream::open settles what the path is, then
// AudioFileGuard::open judges the contents of that same stream. The sample buffer is sized only
// after both have passed. The number formatter serves the sample rates quoted in the error text.
juce::String shortNumber (double value)
{
    // Rounding to six decimal places and reading the text back drops trailing zeros: 22050.5 goes
    // through 22050.500000 to 22050.5. A whole 44100 comes back as 44100.0, hence the cut below.
    auto text = juce::String (juce::String (value, 6).getDoubleValue());
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}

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
    // Catches whatever else left no stream, so it must follow the two failures that have their own
    // wording.
    if (stream == nullptr)
        throw RenderError ("cannot read input file " + path + ": " + whyNot.toStdString());
    const auto fileSize = stream->getTotalLength();

    using AudioFileGuard::Refusal;
    const auto opened = AudioFileGuard::open (*stream, false);
    const auto& reader = opened.reader;
    // Each refusal throws, so the reader is used below only when the guard reported none.
    switch (opened.refusal)
    {
        case Refusal::none: break;
        case Refusal::notAudio:
            throw RenderError ("cannot decode audio file (a WAV or AIFF file is needed): " + path);
        case Refusal::badDepth:
            throw RenderError ("unsupported bit depth " + std::to_string (opened.bits) + ": " + path);
        case Refusal::tooWide:
            // The channel limit shrinks with depth: at 24 bits a sample takes 3 bytes, so a third
            // of readerBufferBytes.
            throw RenderError ("input file has too many channels: " + std::to_string (opened.channels) + " of "
                               + std::to_string (opened.bits) + " bits, at most "
                               + std::to_string (AudioFileGuard::Opened::readerBufferBytes / (opened.bits / 8))
                               + " at that depth: " + path);
        case Refusal::undecodable:
            throw RenderError ("cannot decode audio file: " + path);
        case Refusal::badRate:
        {
            const auto rate = opened.sampleRate;
            // The bound also keeps the int64 cast in range; NaN and infinity fail it and go to
            // shortNumber.
            const bool whole = std::abs (rate) < 1.0e12 && rate == std::floor (rate); // "10000000", not "1e+07"
            throw RenderError ("input sample rate " + (whole ? juce::String ((juce::int64) rate) : shortNumber (rate)).toStdString()
                               + " Hz lies outside " + shortNumber (lowestRate).toStdString() + " to "
                               + shortNumber (highestRate).toStdString() + " Hz: " + path);
        }
        case Refusal::claimsMore:
            throw RenderError ("input file claims " + std::to_string (opened.frames) + " samples of "
                               + std::to_string (opened.readerChannels) + " channels but holds "
                               + std::to_string (fileSize) + " bytes: " + path);
        case Refusal::tooLong:
            throw RenderError ("input file too long: " + path);
    }

    // Set only now, so a refused file leaves the caller's rate untouched.
    fileRate = reader->sampleRate;
    const int length = (int) reader->lengthInSamples;
    // Always two channels: those past the second in a wider file are not read.
    juce::AudioBuffer<float> audio (2, length);
    reader->read (&audio, 0, length, 0, true, true); // a mono file fills both channels
    return audio;
}
