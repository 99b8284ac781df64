/*
 * A modal-style panel laid out in the artwork's fixed coordinates, over a background picture that
 * is decoded in the background. Clicks outside the central area and Escape only hide it; the
 * buttons get their pictures here but no actions.
 */
#include "DeleteWindow.h"

#include "ImageButtons.h"
#include "Embedded.h"

DeleteWindow::DeleteWindow()
    : backgroundImage ("delete_user_preset_window_png", 1),
      confirmImage (embedded::image ("delete_button_png")),
      cancelImage (embedded::image ("cancel_button_png"))
{
    setLookAndFeel (&textStyle);

    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (nameLabel);

    nameLabel.setFont (textStyle.headingFont.withHeight (40.0f));
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xff788e76));

    setDimmingImage (confirmButton, confirmImage);
    setDimmingImage (cancelButton, cancelImage);

    setWantsKeyboardFocus (true);

    confirmButton.setTitle ("Delete preset");
    cancelButton.setTitle ("Cancel");
}

DeleteWindow::~DeleteWindow()
{
    // The look and feel is a member, destroyed before the Component base, so it must be detached
    // first.
    setLookAndFeel (nullptr);
}

void DeleteWindow::mouseDown (const juce::MouseEvent& event)
{
    if (! design::dialog::isInsideClickArea (event.getPosition(), getWidth(), getHeight()))
        setVisible (false);
}

bool DeleteWindow::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    setVisible (false);
    return true;
}

void DeleteWindow::visibilityChanged()
{
    // This also runs on hiding, when there is no focus to take.
    if (isShowing())
        grabKeyboardFocus();
}

void DeleteWindow::paint (juce::Graphics& g)
{
    backgroundImage.drawFrame (g, 0, {}, *this);
}

void DeleteWindow::resized()
{
    using namespace design::dialog;
    // Qualified because the member buttons hide the constants of the same name, despite the using
    // directive.
    confirmButton.setBounds (design::dialog::confirmButton);
    cancelButton.setBounds (design::dialog::cancelButton);
    // At the artwork's width of 1826 the label starts at x = (1826 - 1023) / 2 = 401.
    nameLabel.setBounds ((getWidth() - nameLabelWidth) / 2, nameLabelY, nameLabelWidth, nameLabelHeight);
}
