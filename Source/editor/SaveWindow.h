#pragma once

#include "RotarySliderStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel that asks for a new user preset's name. It covers the whole main window, hides
    itself on a click outside its panel or on Escape, and gives the name field the focus
    whenever it shows. What its buttons do is installed by the main window. */
class SaveWindow : public juce::Component, public juce::ComponentMovementWatcher
{
public:
    SaveWindow();
    ~SaveWindow() override;

    /** The characters a preset name may hold. */
    inline static const juce::String allowedCharacters {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_ "
    };

    /** Says, on one line under the name field, that the preset could not be saved and why;
        the line goes away when the window next opens. */
    void showSaveFailure (const juce::String& message);
    /** The line shown by showSaveFailure; empty while there is none. */
    juce::String getSaveFailure() const;

    /** Says on the same line that a user preset of this name exists, and that saving again
        replaces it; changing the name or closing the window takes the offer back. */
    void askToReplace (const juce::String& name);
    /** True if the window last asked about replacing this very name and the offer stands. */
    bool isReplaceConfirmed (const juce::String& name) const;

    /** A name as it is quoted on the message line: long ones are cut short, so the rest of the
        line stays readable. */
    static juce::String quoted (const juce::String& name);

    void mouseDown (const juce::MouseEvent&) override;
    /** Escape closes the window as cancelling does, wherever the focus is inside it. */
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    /** The look of the field's text and context menu. */
    RotarySliderStyle<147> textStyle;
    /** The typed name: an invisible field over the panel's drawn one. */
    juce::TextEditor nameEditor;
    juce::ImageButton confirmButton { "SAVE" };
    juce::ImageButton cancelButton { "CANCEL" };
    /** The full-size picture: veil and panel. */
    FilmStrip backgroundImage;
    juce::Image confirmImage;
    juce::Image cancelImage;

private:
    /** Why the last save failed, while the window stays open for another try. */
    juce::Label failureLabel;
    /** The name askToReplace asked about; empty while no replacement is offered. */
    juce::String replaceOffered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveWindow)
};
