#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

/** A file of this name in a fresh folder of its own under /tmp, made once per process and
    removed at exit: where a fuzz target writes each input for a loader that reads files. */
template <const char* name>
const juce::File& scratchFile()
{
    static const auto file = []
    {
        static char folderTemplate[] = "/tmp/driftcoil-fuzz-XXXXXX";
        const char* folder = mkdtemp (folderTemplate);
        if (folder == nullptr)
            std::abort();
        std::atexit ([] { juce::File (folderTemplate).deleteRecursively(); });
        return juce::File (folder).getChildFile (name);
    }();
    return file;
}
