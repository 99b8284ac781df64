#include "RegularFile.h"

FileRead readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, std::size_t maxBytes)
{
    bytes.reset();
    if (file.getFullPathName().isEmpty())
        return FileRead::missing;
    auto failure = RegularFileStream::Failure::none;
    juce::String whyNot;
    const auto stream = RegularFileStream::open (file, failure, whyNot);
    if (stream == nullptr)
        return failure == RegularFileStream::Failure::missing      ? FileRead::missing
               : failure == RegularFileStream::Failure::notRegular ? FileRead::notRegularFile
                                                                   : FileRead::failed;

    // Read until the end, never past the limit plus one byte (which tells a file at the limit
    // from a longer one): the size fstat gave may have changed already.
    char chunk[65536];
    for (;;)
    {
        const auto room = maxBytes + 1 - bytes.getSize();
        const int count = stream->read (chunk, (int) juce::jmin (sizeof (chunk), room));
        if (stream->failed())
        {
            bytes.reset();
            return FileRead::failed;
        }
        if (count == 0)
            return FileRead::read;
        bytes.append (chunk, (std::size_t) count);
        if (bytes.getSize() > maxBytes)
        {
            bytes.reset();
            return FileRead::tooLarge;
        }
    }
}
