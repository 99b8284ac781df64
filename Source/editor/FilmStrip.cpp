/*
 * Draws single frames of a stacked picture through the shared picture store, which hands back a
 * frame resampled to a requested width. Prefetching and drawing derive that width with the same
 * function, so a prefetch at the scale later painted asks for the very frame the paint needs. A
 * null strip counts as empty.
 */
#include "FilmStrip.h"

//==============================================================================
FilmStrip::FilmStrip (const char* resourceName, int frames) : strip (store->strip (resourceName, frames)) {}

int FilmStrip::getNumFrames() const noexcept { return strip != nullptr ? pictures::Store::sizeOf (*strip).frames : 0; }
int FilmStrip::getFrameWidth() const noexcept { return strip != nullptr ? pictures::Store::sizeOf (*strip).width : 0; }
int FilmStrip::getFrameHeight() const noexcept { return strip != nullptr ? pictures::Store::sizeOf (*strip).frameHeight : 0; }

// Dereferences the strip, so callers check it for null first.
int FilmStrip::widthOnScreen (float physicalScale) const
{
    const int width = pictures::Store::sizeOf (*strip).width;
    // Never wider than the source: 344 pixels at scale 0.5 give 172, at scale 2 still 344. A scale
    // of zero or less counts as 1.
    return juce::jlimit (1, width, juce::roundToInt ((float) width * (physicalScale > 0.0f ? physicalScale : 1.0f)));
}

void FilmStrip::prefetch (int index, float physicalScale) const
{
    if (strip != nullptr)
        store->frame (*strip, index, widthOnScreen (physicalScale), nullptr);
}

void FilmStrip::drawFrame (juce::Graphics& g, int index, juce::Point<int> topLeft, juce::Component& requester) const
{
    if (strip == nullptr)
        return;

    // The frame is kept at the size of the physical pixels it covers, so drawing it is a copy.
    const int width = widthOnScreen (g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto picture = store->frame (*strip, index, width, &requester);
    if (! picture.isValid())
        return;

    const auto size = pictures::Store::sizeOf (*strip);
    // Undoes the resampling: a 344-wide frame held at 172 gets factor 2, which a context scale of
    // 0.5 brings back to 1:1.
    const float sx = (float) size.width / (float) picture.getWidth();
    const float sy = (float) size.frameHeight / (float) picture.getHeight();
    const juce::Graphics::ScopedSaveState saved (g);
    // 1:1 on screen needs no filtering; a frame from another size is stretched smoothly until
    // the frame for this size arrives.
    g.setImageResamplingQuality (picture.getWidth() == width ? juce::Graphics::lowResamplingQuality
                                                             : juce::Graphics::mediumResamplingQuality);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (sx, sy).translated ((float) topLeft.x, (float) topLeft.y));
}

juce::Image FilmStrip::fullSizeFrame (int index) const
{
    return strip != nullptr ? pictures::Store::decodeFullSizeFrame (*strip, index) : juce::Image();
}

