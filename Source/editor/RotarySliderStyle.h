#pragma once

#include "Design.h"
#include "Embedded.h"
#include "FilmStrip.h"
#include "MenuStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Draws knobs from a film strip of `Frames` pre-rendered frames stacked vertically (first at
    the top), and gives the preset drop-down, its list and the knobs' value bubbles their look.

    A knob shows one frame at its component's top-left corner at the frame's own size: the main
    window lays every knob out at that size, so neither angles nor the bounds JUCE passes matter. */
template <int Frames>
class RotarySliderStyle : public juce::LookAndFeel_V4
{
    static_assert (Frames >= 1);

public:
    /** A style without a strip: for the text drawing of the preset windows. */
    RotarySliderStyle() = default;
    /** A style drawing knobs (or the drop-down) from `filmStrip`. */
    explicit RotarySliderStyle (const char* filmStrip) : strip (filmStrip, Frames) {}

    /** The strip's frame for a slider's proportional position (0 … 1). */
    static int frameIndex (float sliderPos) noexcept { return (int) (sliderPos * (float) (Frames - 1)); }

    /** The film strip; empty for the text-only style. */
    FilmStrip strip;
    /** The face's text: the embedded regular typeface at menu height. */
    juce::Font textFont = embedded::regularFont (design::menu::fontHeight);
    /** Section headings of the preset list: the embedded bold face. */
    juce::Font headingFont = embedded::boldFont (design::menu::fontHeight);

    //==============================================================================
    void drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float, juce::Slider& slider) override
    {
        strip.drawFrame (g, frameIndex (sliderPos), {}, slider);
    }

    juce::Font getSliderPopupFont (juce::Slider&) override { return textFont; }

    /** Straight above (or, with no room, below) the knob being turned: JUCE would otherwise put
        the bubble on whichever side of the face has most room, over a neighbouring knob. */
    int getSliderPopupPlacement (juce::Slider&) override
    {
        return juce::BubbleComponent::above | juce::BubbleComponent::below;
    }

    void drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&, const juce::Rectangle<float>& body) override
    {
        g.setColour (juce::Colour::fromRGB (20, 20, 20));
        g.fillRoundedRectangle (body, 5.0f);
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (body, 5.0f, 1.5f);
    }

    //==============================================================================
    void drawComboBox (juce::Graphics& g, int, int, bool isButtonDown, int, int, int, int, juce::ComboBox& box) override
    {
        g.setOpacity (box.isMouseOver (true) ? 0.5f : isButtonDown ? 0.25f : 1.0f);
        strip.drawFrame (g, 0, {}, box);

        // While the box has the keyboard focus the arrow keys load presets: say so, with a ring
        // inside the picture's own black frame.
        if (box.hasKeyboardFocus (false))
        {
            g.setColour (focusRingColour);
            g.drawRoundedRectangle (box.getLocalBounds().toFloat().reduced (focusRingInset), focusRingThickness,
                                    focusRingThickness);
        }
    }

    /** "NO PRESET SELECTED" in the box's own text colour, where the label's text would be (JUCE
        draws it half transparent, in the look's colour rather than the box's). */
    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override
    {
        const auto font = getComboBoxFont (box);
        g.setColour (box.findColour (juce::ComboBox::textColourId));
        g.setFont (font);
        const auto area = label.getBorderSize().subtractedFrom (label.getBounds());
        g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }

    /** The ring that shows the box has the keyboard focus: its width and distance from the
        box's edge in design pixels, and its colour (the face's dark green). */
    static constexpr float focusRingThickness = 4.0f, focusRingInset = 11.0f;
    inline static const juce::Colour focusRingColour { 0xff2f5a3c };

    juce::Font getComboBoxFont (juce::ComboBox&) override { return textFont; }
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override { return menuStyle::createComboBoxTextBox(); }
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
    {
        menuStyle::positionComboBoxText (box, label, getComboBoxFont (box));
    }
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
    {
        return menuStyle::comboBoxPopupOptions (box, label);
    }

    //==============================================================================
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override
    {
        menuStyle::drawBackground (*this, g, width, height, juce::Colour (0xffe1e1e1), juce::Colour (0xffcfd9d0));
    }

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override
    {
        if (isSeparator)
        {
            // A bar 7 pixels inside what is left of the item after 23 pixels at the top and
            // 12 at the bottom: visible only in items taller than 49 pixels.
            auto bar = area;
            bar.removeFromTop (juce::jmin (bar.getHeight(), 23));
            bar.removeFromBottom (juce::jmin (bar.getHeight(), 12));
            g.setColour (juce::Colours::black);
            g.fillRect (bar.withTrimmedLeft (38).withTrimmedRight (38).withTrimmedTop (7).withTrimmedBottom (7));
            return;
        }

        menuStyle::drawItem (*this, g, area, isActive, isHighlighted, hasSubMenu, text, shortcutKeyText, icon, textColour,
                             getPopupMenuFont(), 31);
    }

    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName) override
    {
        menuStyle::drawSectionHeading (g, area, sectionName, headingFont, juce::Colour (0xff788e76));
    }

    juce::Font getPopupMenuFont() override { return textFont; }

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override
    {
        menuStyle::idealItemSize (getPopupMenuFont(), text, isSeparator, standardMenuItemHeight, standardMenuItemHeight,
                                  idealWidth, idealHeight);
    }

    int getPopupMenuBorderSize() override { return design::menu::borderSize; }

};
