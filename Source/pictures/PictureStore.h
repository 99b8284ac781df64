#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pictures
{
struct Strip;
class Decoder;

/** The face's pictures as the window shows them. Nothing is decoded until something is drawn:
    the first request for a picture starts two decoding threads, which read its PNG row by row
    and keep every frame resampled to the size it is shown at on screen, never the full-size
    picture. Frames asked for by a paint come first; the rest of each strip follows, so that a
    knob turned later finds its frame ready. A new size on screen decodes the strips again for
    it, frame by frame, while the frames at the old size are drawn stretched.

    One store serves the whole process (hold it in a juce::SharedResourcePointer): windows of
    several instances share their frames, and a window opened again finds them. Its threads
    check for the request to stop after every row and are always joined, never killed. */
class Store final : private juce::AsyncUpdater
{
public:
    Store();
    ~Store() override;

    /** A strip's frame count and a frame's size in the resource's pixels. */
    struct StripSize
    {
        int frames = 0, width = 0, frameHeight = 0;
    };
    static StripSize sizeOf (const Strip& s) noexcept;

    /** The strip of a resource holding `frames` frames stacked vertically; nullptr for a name
        the resource table does not hold or data that is not a PNG. Never decodes anything. */
    Strip* strip (const char* resourceName, int frames);

    /** Frame `index` of a strip resampled to `width` pixels (its height in proportion): the
        frame at that size when it is decoded, else the frame at the size it was last decoded
        at, else an invalid image. Anything short of the frame at that size asks the decoders
        for it, and `requester` (if given) is repainted when it arrives. Message thread. */
    juce::Image frame (Strip&, int index, int width, juce::Component* requester);

    /** Bytes of pixels the store holds: decoded frames plus the frame each open PNG stream fills. */
    size_t decodedBytes() const;
    /** Whether any frame asked for or any strip in use is still to be decoded at its size. */
    bool isDecoding() const;
    /** Whether a decoding thread is running (they start with the first request). */
    bool hasDecoderThreads() const;

    /** The typeface of an embedded font, made once and shared by every font of the face while
        the store lives (each one made anew would copy the font file); nullptr for an unknown name. */
    juce::Typeface::Ptr typeface (const char* resourceName);

    /** The full-size frame, decoded now on the calling thread from the PNG (for comparisons). */
    static juce::Image decodeFullSizeFrame (const Strip&, int index);

private:
    friend class Decoder;
    void handleAsyncUpdate() override;
    /** The strip a decoder works on next (claimed for it), or nullptr when there is nothing to do. */
    Strip* claimWork();
    /** Reads the next frame of a claimed strip; false when the thread was asked to stop. */
    bool decodeNextFrame (Strip&, juce::Thread&);

    mutable std::mutex lock;
    std::vector<std::unique_ptr<Strip>> strips;
    std::vector<std::unique_ptr<Decoder>> decoders;
    std::vector<std::pair<const void*, juce::Typeface::Ptr>> typefaces;
    /** A component that drew something short of the frame it asked for (message thread only). */
    struct Waiting
    {
        juce::Component::SafePointer<juce::Component> component;
        Strip* strip;
        int index, width;
    };
    std::vector<Waiting> waiting;
    std::atomic<bool> stopping { false };
    unsigned int steps = 0;

    JUCE_DECLARE_NON_COPYABLE (Store)
};
} // namespace pictures
