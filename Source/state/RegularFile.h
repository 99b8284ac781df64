#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <cstddef>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/** Opens files from outside (states, presets, settings, the renderer's input) only if they are
    regular files. A device never ends (/dev/zero), a FIFO blocks the open until a writer comes,
    and a folder reads as nothing: each is looked at with stat() first and refused without
    being opened. */
class RegularFileStream final : public juce::InputStream
{
public:
    /** What a path is when it is not a regular file ("a folder", "a FIFO", …). */
    static juce::String kindOf (mode_t mode)
    {
        if (S_ISDIR (mode))  return "a folder";
        if (S_ISFIFO (mode)) return "a FIFO";
        if (S_ISCHR (mode) || S_ISBLK (mode)) return "a device";
        if (S_ISSOCK (mode)) return "a socket";
        return "not a regular file";
    }

    /** Why open() gave nothing. */
    enum class Failure
    {
        none,
        missing,    ///< nothing at that path
        notRegular, ///< a folder, FIFO, device or socket
        unreadable  ///< there, but open() or fstat() failed
    };

    /** The open file, or nothing; then `failure` says why, and for a path that is not a regular
        file `whyNot` says what it is in a few words ("is a FIFO, not a regular file"). */
    static std::unique_ptr<RegularFileStream> open (const juce::File& file, Failure& failure, juce::String& whyNot)
    {
        const auto* path = file.getFullPathName().toRawUTF8();
        struct stat info {};
        if (::stat (path, &info) != 0)
        {
            failure = errno == ENOENT || errno == ENOTDIR ? Failure::missing : Failure::unreadable;
            whyNot = std::strerror (errno);
            return nullptr;
        }
        if (! S_ISREG (info.st_mode))
        {
            failure = Failure::notRegular;
            whyNot = "is " + kindOf (info.st_mode) + ", not a regular file";
            return nullptr;
        }

        // Non-blocking, so that a path swapped for a FIFO since the stat() cannot hang the open;
        // fstat() then checks what was really opened.
        const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
        {
            failure = Failure::unreadable;
            whyNot = std::strerror (errno);
            return nullptr;
        }
        std::unique_ptr<RegularFileStream> stream (new RegularFileStream (fd));
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            failure = Failure::notRegular;
            whyNot = "is not a regular file";
            return nullptr;
        }
        failure = Failure::none;
        stream->size = (juce::int64) info.st_size;
        return stream;
    }

    ~RegularFileStream() override { ::close (fd); }

    /** True once a read has failed (as opposed to reaching the end). */
    bool failed() const noexcept { return readFailed; }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return atEnd; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jmax ((juce::int64) 0, newPosition);
        atEnd = false;
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        // Reads until the file really ends, whatever its size said when it was opened.
        int done = 0;
        while (done < maxBytesToRead)
        {
            const auto got = ::pread (fd, static_cast<char*> (destBuffer) + done, (size_t) (maxBytesToRead - done),
                                      (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                readFailed = readFailed || got < 0;
                atEnd = true;
                break;
            }
            done += (int) got;
            position += got;
        }
        return done;
    }

private:
    explicit RegularFileStream (int descriptor) : fd (descriptor) {}

    int fd;
    juce::int64 size = 0, position = 0;
    bool atEnd = false, readFailed = false;
};

/** What readRegularFile() made of a path. */
enum class FileRead
{
    read,           ///< the bytes are all the file holds
    missing,        ///< nothing at the path
    notRegularFile, ///< a FIFO, a device, a folder, …: nothing was read from it
    tooLarge,       ///< holds more than the limit; reading stopped there
    failed          ///< could not be opened or read
};

/** Reads the whole of a regular file, if it holds at most maxBytes. A FIFO is never opened
    (it could block for ever) and a device never read (/dev/zero has no end); the limit holds
    while reading, whatever size the file system reports. */
FileRead readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, std::size_t maxBytes);
