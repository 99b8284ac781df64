/*
 * Draws the pop-up list and places the text of a combo box, handing most of the work to the
 * menuStyle helpers with this look's own fonts, colours and sizes. The scroll arrows are drawn
 * here, and the up arrow is taller than the zone it is given. Its reach is therefore computed in
 * one place, used both to paint the band behind it and to shift a list that opens scrolled, so
 * that the two agree.
 */
#include "LookAndFeel2.h"

#include "Design.h"
#include "Embedded.h"
#include "MenuStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Separators of the list: a 3-pixel bar at the top of a 13-pixel item. */
constexpr int separatorHeight = 13;
// Left clear at both ends of a separator: an item 200 pixels wide gets a bar of 128.
constexpr int separatorInset = 36;
/** Height of the scroll zones JUCE gives a list's arrows. */
constexpr int scrollZoneHeight = 24;
// Also fills the band behind the up arrow, which blends into the list only while both use this
// colour.
const juce::Colour listBackground (0xffc0cbbe);
} // namespace

LookAndFeel2::LookAndFeel2()
    : menuFont (embedded::regularFont (design::menu::fontHeight)),
      headerFont (embedded::boldFont (design::menu::fontHeight))
{
}

void LookAndFeel2::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    menuStyle::drawBackground (*this, g, width, height, listBackground, juce::Colour (0xffeaede9));
}

// The unnamed flag is the tick: it is not passed on, so a ticked item is drawn like the others.
void LookAndFeel2::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                      bool isActive, bool isHighlighted, bool, bool hasSubMenu, const juce::String& text,
                                      const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                      const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (juce::Colours::black);
        // The clamps turn an item narrower than 72 pixels or lower than 10 into an empty rectangle
        // instead of a negative size.
        g.fillRect (area.getX() + separatorInset, area.getY(), juce::jmax (area.getWidth() - 2 * separatorInset, 0),
                    juce::jmax (area.getHeight() - 10, 0));
        return;
    }

    menuStyle::drawItem (*this, g, area, isActive, isHighlighted, hasSubMenu, text, shortcutKeyText, icon, textColour,
                         getPopupMenuFont(), 0);
}

void LookAndFeel2::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                               const juce::String& sectionName)
{
    menuStyle::drawSectionHeading (g, area, sectionName, headerFont, juce::Colours::black);
}

juce::Font LookAndFeel2::getPopupMenuFont() { return menuFont; }

int LookAndFeel2::upArrowBottom (int zoneHeight) noexcept
{
    // Rounded up so that a partly covered pixel row counts as covered: a zone of 24 gives 28.8,
    // hence 29.
    return (int) std::ceil (1.2f * (float) zoneHeight);
}

void LookAndFeel2::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    // The up arrow reaches below its scroll zone, over the items: whatever lies under it is
    // covered (the outline's pixel at each side stays).
    if (isScrollUpArrow)
    {
        g.setColour (listBackground);
        // Starting at row 1, the height is one less than the arrow's bottom, so the band ends
        // exactly there.
        g.fillRect (1, 1, juce::jmax (width - 2, 0), upArrowBottom (height) - 1);
    }

    const float cx = (float) width * 0.5f;
    const auto h = (float) height;
    // For a height of 24 the up arrow runs from its tip at 14.4 down to its base at 28.8, and the
    // down arrow from its base at -5.6 to its tip at 8.8. Both are 28.8 wide.
    const float base = isScrollUpArrow ? 1.2f * h : 0.6f * h - 20.0f;
    const float apex = isScrollUpArrow ? 0.6f * h : 1.2f * h - 20.0f;

    juce::Path arrow;
    arrow.addTriangle (cx - 0.6f * h, base, cx + 0.6f * h, base, cx, apex);
    g.setColour (juce::Colours::black);
    g.fillPath (arrow);
}

void LookAndFeel2::preparePopupMenuWindow (juce::Component& window)
{
    LookAndFeel_V4::preparePopupMenuWindow (window);

    // Unscrolled, the first item sits below the list's border and nothing is hidden.
    const int arrowBottom = upArrowBottom (scrollZoneHeight);
    // The topmost child is found by position, so the order of the children does not matter; a
    // window without children yields the end iterator, tested before it is dereferenced.
    const auto first = std::min_element (window.getChildren().begin(), window.getChildren().end(),
                                         [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    if (first == window.getChildren().end() || (*first)->getY() >= getPopupMenuBorderSize())
        return;

    for (auto* item : window.getChildren())
    {
        // Only an item crossing the arrow's lower edge needs a shift. One that ends or starts
        // exactly on the edge is already wholly hidden or wholly visible.
        if (item->getY() < arrowBottom && item->getBottom() > arrowBottom)
        {
            // From outside, a list scrolls only by the wheel: JUCE moves its items by ten scroll
            // zones per unit of travel, downwards for a positive one.
            juce::MouseWheelDetails wheel {};
            // An item at y = 10 with the edge at 29 must move down 19 pixels: 19 / 240 is the
            // wheel travel that does it.
            wheel.deltaY = (float) (arrowBottom - item->getY()) / (10.0f * (float) scrollZoneHeight);
            const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            window.mouseWheelMove (juce::MouseEvent (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &window, &window, now, {},
                                                     now, 0, false),
                                   wheel);
            // The scroll has moved the items, so the positions must not be tested again: one shift
            // is enough.
            return;
        }
    }
}

void LookAndFeel2::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                              int& idealWidth, int& idealHeight)
{
    menuStyle::idealItemSize (getPopupMenuFont(), text, isSeparator, standardMenuItemHeight, separatorHeight,
                              idealWidth, idealHeight);
}

void LookAndFeel2::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                                  int& idealWidth, int& idealHeight,
                                                                  const juce::PopupMenu::Options& options)
{
    // Measured as an ordinary item, not a separator, so a heading starts from the same size as the
    // entries below it.
    getIdealPopupMenuItemSizeWithOptions (text, false, standardMenuItemHeight, idealWidth, idealHeight, options);
    // Matched by text alone, wherever the heading stands in the list; an ideal height of 20
    // becomes 40.
    if (text == firstHeading)
        idealHeight *= 2;
}

int LookAndFeel2::getPopupMenuBorderSize() { return design::menu::borderSize; }

// Left empty on purpose: without this override the base class would paint its own box and arrow
// over the face.
void LookAndFeel2::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font LookAndFeel2::getComboBoxFont (juce::ComboBox&) { return menuFont; }

juce::Label* LookAndFeel2::createComboBoxTextBox (juce::ComboBox&) { return menuStyle::createComboBoxTextBox(); }

void LookAndFeel2::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    menuStyle::positionComboBoxText (box, label, getComboBoxFont (box));
}

juce::PopupMenu::Options LookAndFeel2::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return menuStyle::comboBoxPopupOptions (box, label);
}
