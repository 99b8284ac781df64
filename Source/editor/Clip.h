#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** An overload light: lit while either of two published levels is above 0 dB, with no hold.
    It repaints at every display refresh. */
class Clip : public juce::Component
{
public:
    Clip (std::atomic<float>& first, std::atomic<float>& second);
    ~Clip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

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
    /** Repaints at the display's refresh rate while the light is on screen. */
    juce::VBlankAttachment v_blank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Clip)
};
