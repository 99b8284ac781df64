#pragma once

#include "RotarySliderStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel that asks before the current user preset is deleted. It covers the whole main
    window and hides itself on a click outside its panel or on Escape; the main window sets the
    name shown and installs what the buttons do. */
class DeleteWindow : public juce::Component
{
public:
    DeleteWindow();
    ~DeleteWindow() override;

    void mouseDown (const juce::MouseEvent&) override;
    /** Escape closes the window as cancelling does. */
    bool keyPressed (const juce::KeyPress&) override;
    /** Takes the keyboard focus when shown, so Escape reaches it. */
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The look of the window's text. */
    RotarySliderStyle<147> textStyle;
    /** The name of the preset to delete. */
    juce::Label nameLabel { "PRESETNAME", {} };
    juce::ImageButton confirmButton { "DELETE" };
    juce::ImageButton cancelButton { "CANCEL" };
    /** The full-size picture: veil and panel. */
    FilmStrip backgroundImage;
    juce::Image confirmImage;
    juce::Image cancelImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteWindow)
};
