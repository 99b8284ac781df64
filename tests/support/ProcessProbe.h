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

/** Times the process's threads (or those of this name) have gone to sleep and been woken since
    they started: how often they wake, where CPU time is too coarse to tell. */
inline long long wakeups (const juce::String& name = {})
{
    long long total = 0;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        if (name.isNotEmpty() && task.getFile().getChildFile ("comm").loadFileAsString().trim() != name)
            continue;
        for (const auto& line : juce::StringArray::fromLines (task.getFile().getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }
    return total;
}

/** How many threads carry this name once as many as expected do, waiting up to a second: a
    joined thread has returned from its work but the kernel lists it for a moment longer, and
    a thread just started takes its name a moment after it starts. */
inline int threadsNamedOnceSettled (const juce::String& name, int expected)
{
    int count = threadsNamed (name);
    for (int i = 0; i < 1000 && count != expected; ++i)
    {
        juce::Thread::sleep (1);
        count = threadsNamed (name);
    }
    return count;
}

/** The name the face's picture decoders run under. */
inline const char* const pictureDecoderName = "Driftcoil pics";
} // namespace processProbe
