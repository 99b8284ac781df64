#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives an image button one picture for all its states, resized to the picture: full opacity
    normally, half under the mouse and a quarter while pressed. */
void setDimmingImage (juce::ImageButton& button, const juce::Image& image);
