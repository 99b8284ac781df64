#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Decodes the face's pictures on a background thread as soon as a processor exists, so that
    the editor's first opening finds them in the image cache instead of spending a second on the
    message thread decoding film strips. Shared by every processor of the process (hold it in a
    juce::SharedResourcePointer) and keeps the pictures while any processor lives. */
class PicturePreloader final : private juce::Thread
{
public:
    PicturePreloader();
    ~PicturePreloader() override;

    /** Waits until every picture is decoded (at most `timeoutMs`, −1 for no limit); true when done. */
    bool waitUntilDecoded (int timeoutMs) { return waitForThreadToExit (timeoutMs); }

private:
    void run() override;

    /** The decoded pictures; written by the thread only, read by nobody: holding them keeps
        them in the image cache. */
    std::vector<juce::Image> pictures;

    JUCE_DECLARE_NON_COPYABLE (PicturePreloader)
};
