#include "GainMeter.h"

#include "Embedded.h"

GainMeter::GainMeter (std::atomic<float>& first, std::atomic<float>& second)
    : strip (embedded::image ("meter_png")),
      firstLevel (first),
      secondLevel (second),
      v_blank (this, [this] { repaint(); })
{
}

GainMeter::~GainMeter() = default;

float GainMeter::nextDisplayedLevel (float displayed, float source) noexcept
{
    const double k = source > displayed ? 1.0 : 0.03;
    return (float) ((double) displayed + (double) (source - displayed) * k);
}

int GainMeter::frameIndex (float level) noexcept
{
    if (level < -20.0f)
        return 0;
    return (int) ((juce::jmin (level, 0.0f) + 20.0f) * (float) (frames - 1) / 20.0f);
}

void GainMeter::paint (juce::Graphics& g)
{
    firstDisplayed = nextDisplayedLevel (firstDisplayed, firstLevel.load());
    secondDisplayed = nextDisplayedLevel (secondDisplayed, secondLevel.load());

    // The frame height follows the component's: the strip lines up at a height of 42 or 43.
    const int frameHeight = (getHeight() - 6) / 2;
    const int w = getWidth();
    g.drawImage (strip, 0, 0, w, frameHeight, 0, frameIndex (firstDisplayed) * frameHeight, w, frameHeight);
    g.drawImage (strip, 0, getHeight() / 2 + 5, w, frameHeight, 0, frameIndex (secondDisplayed) * frameHeight, w, frameHeight);
}
