#include "Knob.h"

#include <algorithm>

Knob::Knob() : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox) {}

void Knob::startedDragging() { ++gestures; }
void Knob::stoppedDragging() { gestures = std::max (gestures - 1, 0); }

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // The slider starts the gesture (the host hears of it), shows the value bubble and handles
    // pop-up menus; the travel itself is measured here.
    juce::Slider::mouseDown (e);
    lastDragPosition = e.position;
    dragProportion = valueToProportionOfLength (getValue());
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (gestures == 0)
        return;

    // The knob lives inside the scaled face: its coordinates are design pixels, which are fewer
    // on screen the smaller the window. Travel is counted in screen pixels instead, and step by
    // step, so pressing or releasing Shift mid-drag never makes the knob jump.
    const auto screenScale = (double) juce::Component::getApproximateScaleFactorForComponent (this);
    const auto travel = (double) (lastDragPosition.y - e.position.y) * screenScale;
    lastDragPosition = e.position;

    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + travel / fullRangeScreenPixels
                                                                  * (e.mods.isShiftDown() ? fineFactor : 1.0));
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Slider::mouseDoubleClick (e);
    // A drag that follows the reset carries on from the default.
    dragProportion = valueToProportionOfLength (getValue());
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isShiftDown())
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }

    auto fine = wheel;
    fine.deltaX *= (float) fineFactor;
    fine.deltaY *= (float) fineFactor;
    juce::Slider::mouseWheelMove (e, fine);
}
