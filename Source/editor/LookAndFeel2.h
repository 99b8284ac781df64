#pragma once

#include "SelectionBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The impulse-response selector's look: no box of its own (its text sits on the face's
    display window) and a pale green-grey list with bold black group headings, black separator
    bars and a double-height first heading. */
class LookAndFeel2 : public juce::LookAndFeel_V4, public SectionHeadingSizing
{
public:
    LookAndFeel2();

    /** The heading that opens the list, drawn twice as high to leave room above the first group. */
    inline static const juce::String firstHeading { "RIPPLE" };

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    /** A list that opens scrolled (to show the selected response) starts its first visible item
        just below the up arrow, which is drawn on a band of the list's own background: no item
        is left half hidden under it. */
    void preparePopupMenuWindow (juce::Component& window) override;

    /** How far down a list the up arrow reaches, for a scroll zone of this height. */
    static int upArrowBottom (int scrollZoneHeight) noexcept;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight,
                                                        const juce::PopupMenu::Options& options) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

private:
    /** Items and the combo box's text: the embedded regular typeface. */
    juce::Font menuFont;
    /** Group headings: the embedded bold typeface. */
    juce::Font headerFont;
};
