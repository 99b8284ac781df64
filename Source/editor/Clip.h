#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** An overload light: lit while either of two published levels is above 0 dB, with no hold.
    It looks at the levels at every display refresh and repaints only when it turns on or off. */
class Clip : public juce::Component
{
public:
    Clip (std::atomic<float>& first, std::atomic<float>& second);
    ~Clip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One display refresh: follows the published levels; true when the light turned on or
        off and asked to be repainted. */
    bool refresh();

    /** Whether a light over these two levels is lit. */
    static bool isLit (float first, float second) noexcept { return first > 0.0f || second > 0.0f; }

private:
    /** Two frames: dark on top, lit below. */
    juce::Image strip;
    /** The published peak levels in dB. */
    std::atomic<float>& firstLevel;
    std::atomic<float>& secondLevel;
    /** The two frames cut for the component's size. */
    juce::Image dark, lit;
    /** Whether the light is painted lit: dark until a level above 0 dB has been measured. */
    bool shownLit = false;
    /** Calls refresh() at the display's refresh rate while the light is on screen. */
    juce::VBlankAttachment v_blank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Clip)
};
