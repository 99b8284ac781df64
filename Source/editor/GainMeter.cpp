/*
 * Follows two atomic levels and shows each as a film-strip frame. Every refresh moves both
 * displayed values, turns them into frame numbers and asks for a repaint only if the pair differs.
 * Painting and prefetching read that stored pair, never the atomics.
 */
#include "GainMeter.h"

GainMeter::GainMeter (std::atomic<float>& first, std::atomic<float>& second)
    : strip ("meter_png", frames),
      firstLevel (first),
      secondLevel (second),
      v_blank (this, [this] { refresh(); })
{
}

GainMeter::~GainMeter() = default;

float GainMeter::nextDisplayedLevel (float displayed, float source) noexcept
{
    // A fall from 0 towards -20 first reaches -0.6, then -1.18, slowing as the gap closes.
    const double k = source > displayed ? 1.0 : 0.03;
    return (float) ((double) displayed + (double) (source - displayed) * k);
}

int GainMeter::frameIndex (float level) noexcept
{
    if (level < -20.0f)
        return 0;
    // Truncation rounds down: -10 dB gives 10 * 146 / 20 = frame 73, and the last frame, 146,
    // needs the full 0 dB.
    return (int) ((juce::jmin (level, 0.0f) + 20.0f) * (float) (frames - 1) / 20.0f);
}

bool GainMeter::refresh()
{
    firstDisplayed = nextDisplayedLevel (firstDisplayed, firstLevel.load());
    secondDisplayed = nextDisplayedLevel (secondDisplayed, secondLevel.load());

    const std::pair now { frameIndex (firstDisplayed), frameIndex (secondDisplayed) };
    if (now != shownFrames)
    {
        shownFrames = now;
        repaint();
        return true;
    }
    return false;
}

void GainMeter::prefetchPictures (float physicalScale) const
{
    strip.prefetch (shownFrames.first, physicalScale);
    strip.prefetch (shownFrames.second, physicalScale);
}

void GainMeter::paint (juce::Graphics& g)
{
    // The lower bar starts 5 pixels below the middle; at the layout height of 42 its last two
    // rows fall outside the meter.
    strip.drawFrame (g, shownFrames.first, {}, *this);
    strip.drawFrame (g, shownFrames.second, { 0, getHeight() / 2 + 5 }, *this);
}
