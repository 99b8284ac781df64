#pragma once

#include "pictures/PictureStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A picture of the resource table made of `frames` equal frames stacked vertically (one frame
    for a plain picture), drawn from the process's picture store. Copying it is cheap. */
class FilmStrip
{
public:
    /** A strip with nothing in it: draws nothing. */
    FilmStrip() = default;
    FilmStrip (const char* resourceName, int frames);

    bool isEmpty() const noexcept { return strip == nullptr; }
    int getNumFrames() const noexcept;
    int getFrameWidth() const noexcept;
    int getFrameHeight() const noexcept;

    /** Draws frame `index` (clamped to the strip) at the frame's own size with its top-left
        corner at `topLeft`, in `g`'s coordinates, from the frame resampled for the physical
        pixels it covers. While that frame is still being decoded it draws the frame at its last
        size, or nothing, and `requester` is repainted once it arrives. */
    void drawFrame (juce::Graphics& g, int index, juce::Point<int> topLeft, juce::Component& requester) const;

    /** Asks for frame `index` at the size a window of this physical scale will draw it, so that
        decoding starts before the window's first paint. */
    void prefetch (int index, float physicalScale) const;

    /** The full-size frame, decoded now (for comparisons; drawing never needs it). */
    juce::Image fullSizeFrame (int index) const;

private:
    int widthOnScreen (float physicalScale) const;

    juce::SharedResourcePointer<pictures::Store> store;
    pictures::Strip* strip = nullptr;
};
