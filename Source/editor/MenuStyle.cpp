/*
 * Paints the frame, rows and headings of a pop-up menu and shapes the combo box it opens from,
 * with free functions that keep no state of their own. What links them travels through JUCE
 * objects: drawBackground leaves colours in the look-and-feel that drawItem reads back, so the
 * background has to be painted before the items. The label height set by positionComboBoxText
 * becomes the list's standard item height in comboBoxPopupOptions, and idealItemSize works out row
 * sizes from such a height.
 */
#include "MenuStyle.h"

#include "Design.h"

namespace menuStyle
{
void drawBackground (juce::LookAndFeel& lookAndFeel, juce::Graphics& g, int width, int height,
                     juce::Colour fill, juce::Colour highlight)
{
    g.fillAll (fill);
    g.setColour (juce::Colours::black);
    g.drawRect (0, 0, width, height, 1);

    // These values outlast the call, so two menus sharing one look-and-feel would both take the
    // colours of the one painted last.
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, highlight);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::black);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
}

void drawItem (const juce::LookAndFeel& lookAndFeel, juce::Graphics& g, const juce::Rectangle<int>& area,
               bool isActive, bool isHighlighted, bool hasSubMenu, const juce::String& text,
               const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour,
               const juce::Font& menuFont, int textRightInset)
{
    using namespace design::menu;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    auto colour = textColour != nullptr ? *textColour : lookAndFeel.findColour (juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (x + highlightInsetX, y + highlightInsetY,
                    juce::jmax (w - 2 * highlightInsetX, 0), juce::jmax (h - 2 * highlightInsetY, 0));
        // The highlight's text colour replaces even a colour that the item carries itself.
        colour = lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);
    // An item given a colour of its own is drawn in it even when it cannot be chosen (the
    // empty list's message).
    if (! isActive && textColour == nullptr)
        g.setOpacity (0.3f);

    // Works on a copy, capped so that the text fits the row: a row 26 high allows a font height of
    // at most 20.
    auto font = menuFont;
    if (font.getHeight() > (float) h / 1.3f)
        font.setHeight ((float) h / 1.3f);
    g.setFont (font);

    // The column is set aside even without an icon, so the texts of all rows start at the same x.
    const int iconWidth = juce::jmin (w, iconColumnWidth);
    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (x, y, iconWidth, h).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    int remaining = w - iconWidth;
    if (hasSubMenu)
    {
        // Sized from the uncapped menu font, so the arrow does not shrink with the text in a low
        // row.
        const float arrowH = 0.6f * menuFont.getAscent();
        const int arrowColumn = juce::jmin (remaining, subMenuColumnWidth);
        const auto ax = (float) (x + w - arrowColumn);
        const auto cy = (float) (y + h / 2);

        juce::Path arrow;
        arrow.addTriangle (ax, cy - arrowH * 0.5f, ax, cy + arrowH * 0.5f, ax + 0.6f * arrowH, cy);
        g.fillPath (arrow);
        remaining -= arrowColumn;
    }

    // The inset is limited to what is left, so the width never goes negative: 20 pixels left with
    // an inset of 31 gives 0.
    const juce::Rectangle<int> textArea (x + iconWidth, y, remaining - juce::jmin (remaining, textRightInset), h);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight (small.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void idealItemSize (const juce::Font& menuFont, const juce::String& text, bool isSeparator, int standardHeight,
                    int separatorHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardHeight > 0 ? separatorHeight : 10;
        return;
    }

    auto font = menuFont;
    // A standard height of 30 caps the font at about 26.1 and gives a row 26 high; without one, a
    // font 20 high gives 23.
    if (standardHeight > 0)
    {
        if (font.getHeight() > (float) standardHeight / 1.15f)
            font.setHeight ((float) standardHeight / 1.15f);
        idealHeight = (int) ((float) standardHeight / 1.15f);
    }
    else
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.15f);
    }
    // One row height of room on either side of the text.
    idealWidth = font.getStringWidth (text) + 2 * idealHeight;
}

void drawSectionHeading (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name,
                         const juce::Font& font, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (colour);
    // The name sits on the floor of the upper 80 %: a heading 40 high leaves 8 pixels free below
    // it.
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

juce::Label* createComboBoxTextBox()
{
    // The caller takes ownership; JUCE's combo box deletes its label itself.
    auto* label = new juce::Label();
    label->setInterceptsMouseClicks (false, false);
    return label;
}

void positionComboBoxText (juce::ComboBox& box, juce::Label& label, const juce::Font& font)
{
    using namespace design::menu;
    label.setBounds (comboTextX, comboTextY, box.getWidth() - comboTextX - comboTextRightMargin,
                     box.getHeight() - 2 * comboTextY);
    label.setFont (font);
}

juce::PopupMenu::Options comboBoxPopupOptions (juce::ComboBox& box, juce::Label& label)
{
    // Needs the label already positioned, since its height is read here.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight())
        .withParentComponent (box.getParentComponent());
}
} // namespace menuStyle
