/*
 * Makes a combo box report a choice even when it is the current one, and opens the list itself so
 * that menu choices take the same path. showPopup works on a copy of the root menu, ticks the
 * selected entry and passes the result to setSelectedId. The box and its headings share one item
 * height through a shared pointer: showPopup writes it before the menu opens, and a heading reads
 * it when it is measured.
 */
#include "SelectionBox.h"

#include <limits>

namespace
{
/** An item ID that no list uses: selecting it first makes the next selection a change. */
constexpr int noSuchItem = std::numeric_limits<int>::min();

/** A group heading of a list, drawn by the look and feel's heading drawing. */
class SectionHeading final : public juce::PopupMenu::CustomComponent
{
public:
    // The false tells the menu not to treat a click here as a choice.
    SectionHeading (const juce::String& name, std::shared_ptr<int> listItemHeight)
        : juce::PopupMenu::CustomComponent (false), standardItemHeight (std::move (listItemHeight))
    {
        setName (name);
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawPopupMenuSectionHeaderWithOptions (g, getLocalBounds(), getName(), {});
    }

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        const juce::PopupMenu::Options options;
        auto& style = getLookAndFeel();

        if (auto* sizing = dynamic_cast<SectionHeadingSizing*> (&style))
        {
            sizing->getIdealPopupMenuSectionHeaderSizeWithOptions (getName(), *standardItemHeight, idealWidth,
                                                                   idealHeight, options);
            return;
        }

        style.getIdealPopupMenuItemSizeWithOptions (getName(), false, *standardItemHeight, idealWidth,
                                                          idealHeight, options);
        // An item of 100 by 20 gives a heading of 125 by 30; integer division rounds the additions
        // down.
        idealHeight += idealHeight / 2;
        idealWidth += idealWidth / 4;
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

private:
    std::shared_ptr<int> standardItemHeight;
};
} // namespace

SelectionBox::SelectionBox() = default;

// With ID 3 selected, asking for 3 again first moves silently to noSuchItem, so the second call
// counts as a change. ComboBox's own method is not virtual, so a call through a ComboBox reference
// misses this step.
void SelectionBox::setSelectedId (int newItemId, juce::NotificationType notification)
{
    // JUCE only notifies when the ID or the text changes: forget the selection first.
    if (notification != juce::dontSendNotification)
        ComboBox::setSelectedId (noSuchItem, juce::dontSendNotification);
    ComboBox::setSelectedId (newItemId, notification);
}

void SelectionBox::setSelectedItemIndex (int index, juce::NotificationType notification)
{
    setSelectedId (getItemId (index), notification);
}

void SelectionBox::addSectionHeading (const juce::String& headingName)
{
    if (headingName.isEmpty())
        return;

    juce::PopupMenu::Item heading (headingName);
    heading.itemID = 0;
    heading.isEnabled = false;
    // The item holds the component by reference count, so the bare new is not leaked and copies of
    // the menu share the heading.
    heading.customComponent = new SectionHeading (headingName, standardItemHeight);
    getRootMenu()->addItem (heading);
}

juce::Label* SelectionBox::textLabel() const
{
    for (auto* child : getChildren())
        if (auto* text = dynamic_cast<juce::Label*> (child))
            return text;
    return nullptr;
}

void SelectionBox::showPopup()
{
    auto* text = textLabel();
    if (text == nullptr)
    {
        ComboBox::showPopup(); // never the case: a combo box makes its label when it is built
        return;
    }

    // Ticks and the placeholder go into a copy, so the box's own list stays as it was filled.
    auto menu = *getRootMenu();

    if (menu.getNumItems() > 0)
    {
        const auto selectedId = getSelectedId();
        for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
            if (auto& item = iterator.getItem(); item.itemID != 0)
                item.isTicked = item.itemID == selectedId;
    }
    else
    {
        // Said as plainly as the box's own text, not greyed out like an unavailable choice.
        juce::PopupMenu::Item nothingToChoose (getTextWhenNoChoicesAvailable());
        nothingToChoose.itemID = 1;
        nothingToChoose.isEnabled = false;
        nothingToChoose.colour = findColour (juce::ComboBox::textColourId);
        menu.addItem (nothingToChoose);
    }

    auto& style = getLookAndFeel();
    const auto options = style.getOptionsForComboBoxPopupMenu (*this, *text);
    *standardItemHeight = options.getStandardItemHeight();

    menu.setLookAndFeel (&style);
    // The choice arrives after this method has returned, when the box may be gone. Result 0 means
    // the list was dismissed without a choice: the popup state is still cleared, but the selection
    // stays.
    menu.showMenuAsync (options, [safeThis = SafePointer<SelectionBox> (this)] (int result)
    {
        if (safeThis == nullptr)
            return;
        safeThis->hidePopup();
        if (result != 0)
            safeThis->setSelectedId (result, juce::sendNotificationAsync);
    });
}
