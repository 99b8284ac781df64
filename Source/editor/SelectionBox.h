#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A look and feel that sizes pop-up menu section headings itself. Without it a heading is
    as large as an item with its text plus half its height and a quarter of its width. */
struct SectionHeadingSizing
{
    virtual ~SectionHeadingSizing() = default;

    /** The heading's size in a list whose standard item height is `standardMenuItemHeight`. */
    virtual void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                                int& idealWidth, int& idealHeight,
                                                                const juce::PopupMenu::Options& options) = 0;
};

/** A combo box whose selections always speak: a selection made with a notification runs
    `onChange` even when it picks the entry already selected, and so does choosing that entry
    again from the list. Its section headings take their size from the look and feel
    (SectionHeadingSizing) given the list's standard item height.

    Preset re-loads, the arrows' wrap-around and following a restored state rely on both. */
class SelectionBox : public juce::ComboBox
{
public:
    SelectionBox();

    /** Selects the item with this ID (0: none); any notification but dontSendNotification
        runs `onChange`, whether or not the selection changed. */
    void setSelectedId (int newItemId, juce::NotificationType notification = juce::sendNotificationAsync);
    /** Selects the item at this index among the items (−1 or out of range: none), notifying as
        setSelectedId does. */
    void setSelectedItemIndex (int index, juce::NotificationType notification = juce::sendNotificationAsync);

    /** Adds a group heading to the list, sized by the look and feel. */
    void addSectionHeading (const juce::String& headingName);

    /** Opens the list; a choice, even of the selected entry, runs `onChange` asynchronously. */
    void showPopup() override;

private:
    /** The box's text label, which JUCE keeps as its child. */
    juce::Label* textLabel() const;

    /** The standard item height of the list being shown, which the headings size from. */
    std::shared_ptr<int> standardItemHeight = std::make_shared<int> (0);
};
