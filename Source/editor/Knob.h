#pragma once

#include "Design.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob turned by dragging up and down. The whole range takes the same distance on screen at
    every window size (the face is scaled, the mouse is not), Shift while dragging or turning the
    wheel moves it a tenth as far, and a double-click returns it to its default. */
class Knob : public juce::Slider
{
public:
    Knob();

    /** Screen pixels of vertical travel for the whole range: 250 pixels of the face at its
        default width. */
    static constexpr double fullRangeScreenPixels = 250.0 * design::defaultEditorWidth / design::width;
    /** How much of the normal movement a drag or wheel turn with Shift held gives. */
    static constexpr double fineFactor = 0.1;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void startedDragging() override;
    void stoppedDragging() override;

    /** Gestures under way: a press starts one, and a double-click or a wheel turn may run one
        of their own inside it. Dragging moves the knob only while one is. */
    int gestures = 0;
    /** Where the last drag event was, in the knob's own (design) coordinates. */
    juce::Point<float> lastDragPosition;
    /** The position the drag has reached, 0 … 1, kept unquantised so slow fine drags add up. */
    double dragProportion = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
