/*
 * Takes a preset name from typing to the confirm button's handler. Return in the field and a click
 * on the button lead to the same callback; Escape, or a click outside the panel, hides the window.
 * A refused save reports back through showSaveFailure or askToReplace, which share one label and
 * one remembered name: the label tells the user, and the name lets a second save be recognised as
 * consent. Opening the window clears both.
 */
#include "SaveWindow.h"

#include "ImageButtons.h"
#include "Embedded.h"

SaveWindow::SaveWindow()
    : juce::ComponentMovementWatcher (this),
      backgroundImage ("save_user_preset_window_png", 1),
      confirmImage (embedded::image ("save_button_png")),
      cancelImage (embedded::image ("cancel_button_png"))
{
    setLookAndFeel (&textStyle);

    addAndMakeVisible (nameEditor);
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);
    addChildComponent (failureLabel);

    nameEditor.setFont (textStyle.textFont.withHeight (33.0f));
    nameEditor.setInputRestrictions (0, allowedCharacters);
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setIndents (nameEditor.getLeftIndent(), 0);
    nameEditor.onTextChange = [this]
    {
        // The offer to replace was for that name only. Compared rather than dropped on any
        // change: the change is reported later, and may arrive after the save that asked.
        if (replaceOffered.isNotEmpty() && nameEditor.getText().trim() != replaceOffered)
            showSaveFailure ({});
    };
    // The field takes Escape before the window sees it.
    nameEditor.onEscapeKey = [this] { setVisible (false); };
    nameEditor.onReturnKey = [this]
    {
        // The handler is installed from outside after construction, and calling an empty
        // std::function would throw.
        if (confirmButton.onClick != nullptr)
            confirmButton.onClick();
    };

    setDimmingImage (confirmButton, confirmImage);
    setDimmingImage (cancelButton, cancelImage);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    failureLabel.setFont (textStyle.textFont.withHeight (26.0f));
    failureLabel.setJustificationType (juce::Justification::centred);
    failureLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa4372b));
    failureLabel.setMinimumHorizontalScale (0.5f);

    nameEditor.setTitle ("Preset name");
    confirmButton.setTitle ("Save preset");
    cancelButton.setTitle ("Cancel");
}

SaveWindow::~SaveWindow()
{
    // textStyle is a member and dies before the Component base, so it is detached while both still
    // exist.
    setLookAndFeel (nullptr);
}

void SaveWindow::showSaveFailure (const juce::String& message)
{
    // A new message withdraws the offer, so consent to replace cannot outlive the question it
    // answered.
    replaceOffered = {};
    failureLabel.setText (message, juce::dontSendNotification);
    failureLabel.setVisible (message.isNotEmpty());
}

void SaveWindow::askToReplace (const juce::String& name)
{
    showSaveFailure ("A preset named " + quoted (name) + " exists. Save again to replace it.");
    // Stored last, because showSaveFailure has just emptied it. The name has to come trimmed:
    // onTextChange compares it with the trimmed field text and would otherwise withdraw the offer.
    replaceOffered = name;
}

bool SaveWindow::isReplaceConfirmed (const juce::String& name) const
{
    // Without the first test an empty name would match the empty no-offer state.
    return replaceOffered.isNotEmpty() && replaceOffered == name;
}

juce::String SaveWindow::quoted (const juce::String& name)
{
    constexpr int longest = 24;
    // A name of 30 characters keeps its first 21 plus three dots, 24 in all; one of exactly 24
    // stays whole. Spaces left at the cut go before the dots are added.
    return "\"" + (name.length() > longest ? name.substring (0, longest - 3).trimEnd() + "..." : name) + "\"";
}

juce::String SaveWindow::getSaveFailure() const
{
    return failureLabel.isVisible() ? failureLabel.getText() : juce::String();
}

void SaveWindow::mouseDown (const juce::MouseEvent& event)
{
    if (! design::dialog::isInsideClickArea (event.getPosition(), getWidth(), getHeight()))
        setVisible (false);
}

bool SaveWindow::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    setVisible (false);
    return true;
}

void SaveWindow::paint (juce::Graphics& g)
{
    backgroundImage.drawFrame (g, 0, {}, *this);
}

void SaveWindow::resized()
{
    confirmButton.setBounds (design::dialog::confirmButton);
    cancelButton.setBounds (design::dialog::cancelButton);
    nameEditor.setBounds (design::dialog::nameEditor);
    failureLabel.setBounds (design::dialog::saveFailureMessage);
}

void SaveWindow::componentMovedOrResized (bool, bool) {}
void SaveWindow::componentPeerChanged() {}

// visibilityChanged follows this component's own flag; the watcher also reports a parent being
// shown, and focus can be taken only once the whole chain is on screen.
void SaveWindow::componentVisibilityChanged()
{
    if (isShowing())
        nameEditor.grabKeyboardFocus();
}

void SaveWindow::visibilityChanged()
{
    // A message from an earlier attempt does not belong to the next one.
    if (isVisible())
        showSaveFailure ({});
}
