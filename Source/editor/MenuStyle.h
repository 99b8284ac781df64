#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The drawing and sizing that the face's two menu looks share: the preset list's and the
    impulse-response selector's differ only in colours, fonts, separators and text room. */
namespace menuStyle
{
/** Fills a menu's background, outlines it in black, and sets on `lookAndFeel` the highlight
    and text colours that its items are drawn with afterwards. */
void drawBackground (juce::LookAndFeel& lookAndFeel, juce::Graphics& g, int width, int height,
                     juce::Colour fill, juce::Colour highlight);

/** Draws an item that is not a separator: highlight bar, icon column, sub-menu arrow, text
    (leaving `textRightInset` pixels free at its right) and shortcut. Ticks are never drawn.
    Inactive items are dimmed unless they carry a colour of their own. */
void drawItem (const juce::LookAndFeel& lookAndFeel, juce::Graphics& g, const juce::Rectangle<int>& area,
               bool isActive, bool isHighlighted, bool hasSubMenu, const juce::String& text,
               const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour,
               const juce::Font& menuFont, int textRightInset);

/** An item's ideal size in a list whose standard item height is `standardHeight` (0 or less:
    none); separators in such a list are `separatorHeight` high, and 10 otherwise. */
void idealItemSize (const juce::Font& menuFont, const juce::String& text, bool isSeparator, int standardHeight,
                    int separatorHeight, int& idealWidth, int& idealHeight);

/** Draws a group heading's name at the bottom left of its area, on one line. */
void drawSectionHeading (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name,
                         const juce::Font& font, juce::Colour colour);

/** A combo box's text: a label that lets every click through to the box. */
juce::Label* createComboBoxTextBox();
/** Places a combo box's text inside the box's picture, in the given font. */
void positionComboBoxText (juce::ComboBox& box, juce::Label& label, const juce::Font& font);
/** A combo box's list: inside the box's parent, no narrower than the box, one column, the
    selected entry shown, items as high as the box's text. */
juce::PopupMenu::Options comboBoxPopupOptions (juce::ComboBox& box, juce::Label& label);
} // namespace menuStyle
