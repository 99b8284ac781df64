#pragma once

#include <juce_core/juce_core.h>

#include <ctime>
#include <unistd.h>

/** What the kernel reports about this process: resident memory, CPU time and its threads. */
namespace processProbe
{
/** Resident memory in bytes. */
inline double residentBytes()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
    return fields.size() > 1 ? fields[1].getDoubleValue() * (double) sysconf (_SC_PAGESIZE) : 0.0;
}

/** CPU time used by every thread of the process, in seconds. */
inline double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** How many of the process's threads carry this name. */
inline int threadsNamed (const juce::String& name)
{
    int count = 0;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (task.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;
    return count;
}

/** How many threads carry this name once those that are ending have gone, waiting up to a second.
    A joined thread has returned from its work but the kernel lists it for a moment longer. */
inline int threadsNamedOnceEnded (const juce::String& name, int expected)
{
    int count = threadsNamed (name);
    for (int i = 0; i < 1000 && count > expected; ++i)
    {
        juce::Thread::sleep (1);
        count = threadsNamed (name);
    }
    return count;
}

/** The name the face's picture decoders run under. */
inline const char* const pictureDecoderName = "Driftcoil pics";
} // namespace processProbe
