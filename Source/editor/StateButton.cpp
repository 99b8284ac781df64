/*
 * Cuts a strip into two half-height frames and hands them to the image button as its normal, hover
 * and pressed or toggled pictures.
 */
#include "StateButton.h"

StateButton::StateButton (const juce::Image& strip, bool clickingTogglesState, bool swapHalves)
{
    // An odd height loses its last row: 101 gives two frames of 50.
    const int frameHeight = strip.getHeight() / 2;
    const auto top = strip.getClippedImage ({ 0, 0, strip.getWidth(), frameHeight });
    const auto bottom = strip.getClippedImage ({ 0, frameHeight, strip.getWidth(), frameHeight });
    const auto& off = swapHalves ? bottom : top;
    const auto& on = swapHalves ? top : bottom;

    setImages (false, false, true,
               off, 1.0f, juce::Colours::transparentBlack,
               off, 1.0f, juce::Colours::transparentBlack,
               on, 1.0f, juce::Colours::transparentBlack,
               0.0f);
    setClickingTogglesState (clickingTogglesState);
}

StateButton::~StateButton() = default;
