/*
 * Tells a button's states apart by opacity alone, with no colour overlay.
 */
#include "ImageButtons.h"

void setDimmingImage (juce::ImageButton& button, const juce::Image& image)
{
    // The final zero keeps transparent pixels clickable.
    button.setImages (true, true, true,
                      image, 1.0f, juce::Colours::transparentBlack,
                      image, 0.5f, juce::Colours::transparentBlack,
                      image, 0.25f, juce::Colours::transparentBlack,
                      0.0f);
}
