#pragma once

#include "FilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <utility>

/** Two level bars (upper: first level, lower: second) drawn from a 147-frame film strip. At
    every display refresh the bars jump up at once or fall by 3 % of the remaining gap; the
    meter repaints only when a bar's frame changes, so a still meter costs nothing. */
class GainMeter : public juce::Component
{
public:
    GainMeter (std::atomic<float>& first, std::atomic<float>& second);
    ~GainMeter() override;

    void paint (juce::Graphics&) override;

    /** Starts decoding the frames the meter shows first, for a window of this physical scale. */
    void prefetchPictures (float physicalScale) const;

    /** One display refresh: moves the bars towards the published levels; true when a bar's
        frame changed and the meter asked to be repainted. */
    bool refresh();

    /** Frames in the strip: frame 0 is the empty bar (−20 dB and below), the last the full one (0 dB). */
    static constexpr int frames = 147;
    /** The level a bar shows after one more display refresh, from what it showed and the source level. */
    static float nextDisplayedLevel (float displayed, float source) noexcept;
    /** The strip's frame for a displayed level in dB. */
    static int frameIndex (float level) noexcept;

private:
    /** The bars' film strip: `frames` frames of 344 × 18. */
    FilmStrip strip;
    /** The published peak levels in dB, shown by the upper and the lower bar. */
    std::atomic<float>& firstLevel;
    std::atomic<float>& secondLevel;
    /** What each bar shows, in dB: the empty bar until audio has been measured. */
    float firstDisplayed = -20.0f;
    float secondDisplayed = -20.0f;
    /** The frames painted for the upper and lower bar. */
    std::pair<int, int> shownFrames { 0, 0 };
    /** Calls refresh() at the display's refresh rate while the meter is on screen. */
    juce::VBlankAttachment v_blank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainMeter)
};
