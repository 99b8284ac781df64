/*
 * Two published levels are polled at each display refresh, and a change in their state selects
 * which of two pre-cut frames is painted.
 */
#include "Clip.h"

#include "Embedded.h"

Clip::Clip (std::atomic<float>& first, std::atomic<float>& second)
    : strip (embedded::image ("clipping_png")),
      firstLevel (first),
      secondLevel (second),
      v_blank (this, [this] { refresh(); })
{
}

Clip::~Clip() = default;

void Clip::resized()
{
    // Cut once per size, so a repaint is a single image copy.
    const int w = getWidth(), h = getHeight();
    // Cutting doesn't scale, so the component must match a frame's size: at 26 x 26, the lit frame
    // starts at row 26.
    dark = strip.getClippedImage ({ 0, 0, w, h });
    lit = strip.getClippedImage ({ 0, h, w, h });
}

bool Clip::refresh()
{
    if (const bool now = isLit (firstLevel.load(), secondLevel.load()); now != shownLit)
    {
        shownLit = now;
        repaint();
        return true;
    }
    return false;
}

void Clip::paint (juce::Graphics& g)
{
    g.drawImage (shownLit ? lit : dark, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}
