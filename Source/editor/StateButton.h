#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An image button cut from a strip of two frames stacked vertically: one shows while the
    button is off (and under the mouse), the other while it is pressed or on. */
class StateButton : public juce::ImageButton
{
public:
    /** With swapHalves false the top frame is the off state and the bottom frame the on state. */
    StateButton (const juce::Image& strip, bool clickingTogglesState, bool swapHalves);
    ~StateButton() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateButton)
};
