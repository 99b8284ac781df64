// The film-strip drawing of knobs, meters, lights and switches, and the menus' item sizes,
// checked on the pixels and the real pop-up windows.

#include "editor/EditorFixture.h"

namespace
{
/** Paints a component on its own into a transparent image of its size, once the pictures
    the first paint asked for are decoded. */
juce::Image snapshot (juce::Component& component)
{
    auto paint = [&]
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    };
    paint();
    EditorFixture::waitForPictures();
    return paint();
}

/** Whether `area` of `image` shows `source`'s `frame` pixel for pixel (to rounding). */
::testing::AssertionResult shows (const juce::Image& image, juce::Rectangle<int> area, const juce::Image& source,
                                  juce::Rectangle<int> frame)
{
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto a = image.getPixelAt (area.getX() + x, area.getY() + y);
            const auto b = source.getPixelAt (frame.getX() + x, frame.getY() + y);
            if (std::abs (a.getRed() - b.getRed()) > 1 || std::abs (a.getGreen() - b.getGreen()) > 1
                || std::abs (a.getBlue() - b.getBlue()) > 1 || std::abs (a.getAlpha() - b.getAlpha()) > 1)
                return ::testing::AssertionFailure() << "differs at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

TEST (FilmStrips, KnobFramesFollowThePosition)
{
    struct Case
    {
        float position;
        int frame147, frame129, frame1;
    };
    for (const auto& c : { Case { 0.0f, 0, 0, 0 }, Case { 0.5f, 73, 64, 0 }, Case { 1.0f, 146, 128, 0 }, Case { 0.999f, 145, 127, 0 } })
    {
        EXPECT_EQ (RotarySliderStyle<147>::frameIndex (c.position), c.frame147) << c.position;
        EXPECT_EQ (RotarySliderStyle<129>::frameIndex (c.position), c.frame129) << c.position;
        EXPECT_EQ (RotarySliderStyle<1>::frameIndex (c.position), c.frame1) << c.position;
    }
}

TEST (FilmStrips, AKnobDrawsItsFrameAtTheTopLeftAndNothingElse)
{
    RotarySliderStyle<129> style ("small_slider2_png");
    ASSERT_EQ (style.strip.getFrameHeight(), 115);

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&style);
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 130, 120); // larger than a frame: the rest stays undrawn
    for (const auto& [value, frame] : { std::pair { 0.0, 0 }, std::pair { 0.5, 64 }, std::pair { 1.0, 128 } })
    {
        knob.setValue (value);
        const auto image = snapshot (knob);
        EXPECT_TRUE (shows (image, { 0, 0, 115, 115 }, style.strip.fullSizeFrame (frame), { 0, 0, 115, 115 })) << value;
        EXPECT_EQ (image.getPixelAt (125, 117).getAlpha(), 0);
    }
    knob.setLookAndFeel (nullptr);
}

TEST (Meters, BallisticsAndFrames)
{
    struct Level
    {
        float dB;
        int frame;
    };
    for (const auto& l : { Level { -100.0f, 0 }, Level { -20.0f, 0 }, Level { -10.0f, 73 }, Level { 0.0f, 146 }, Level { 3.0f, 146 } })
        EXPECT_EQ (GainMeter::frameIndex (l.dB), l.frame) << l.dB;

    // Up at once; down by 3 % of the gap per painted frame.
    EXPECT_EQ (GainMeter::nextDisplayedLevel (-20.0f, 0.0f), 0.0f);
    float level = 0.0f;
    for (int n = 1; n <= 8; ++n)
    {
        level = GainMeter::nextDisplayedLevel (level, -100.0f);
        EXPECT_NEAR (level, -100.0f + 100.0f * std::pow (0.97f, (float) n), 1e-3f) << n;
    }
}

TEST (Meters, EachRefreshStepsTheBarsAndOnlyAFrameChangeRepaints)
{
    // The processor publishes its floor until it has measured audio.
    std::atomic<float> upper { -100.0f }, lower { -100.0f };
    GainMeter meter (upper, lower);
    meter.setBounds (0, 0, 344, 42);
    const FilmStrip strip ("meter_png", GainMeter::frames);
    ASSERT_EQ (strip.getFrameHeight(), 18);
    const juce::Rectangle<int> upperBar { 0, 0, 344, 18 }, lowerBar { 0, 26, 344, 16 }; // the last 2 rows fall outside
    auto showsFrame = [&] (juce::Rectangle<int> bar, int index)
    { return shows (snapshot (meter), bar, strip.fullSizeFrame (index), { 0, 0, bar.getWidth(), bar.getHeight() }); };

    // Dark from the start, and a meter with nothing to show never asks to be painted.
    EXPECT_TRUE (showsFrame (upperBar, 0));
    EXPECT_TRUE (showsFrame (lowerBar, 0));
    for (int refreshes = 0; refreshes < 200; ++refreshes)
        ASSERT_FALSE (meter.refresh()) << refreshes;

    upper = 0.0f;
    lower = -10.0f;
    EXPECT_TRUE (meter.refresh());
    EXPECT_TRUE (showsFrame (upperBar, 146));
    EXPECT_TRUE (showsFrame (lowerBar, 73));
    EXPECT_FALSE (meter.refresh()); // held levels: nothing moves

    upper = -100.0f;
    for (int refreshes = 1; refreshes <= 7; ++refreshes)
        meter.refresh();
    EXPECT_TRUE (showsFrame (upperBar, 5)); // 7th: −19.2 dB
    EXPECT_TRUE (meter.refresh());
    EXPECT_TRUE (showsFrame (upperBar, 0)); // 8th: −21.6 dB
    EXPECT_TRUE (showsFrame (lowerBar, 73));
    for (int refreshes = 0; refreshes < 200; ++refreshes)
        ASSERT_FALSE (meter.refresh()) << "still falling below the empty bar repaints nothing";
}

TEST (ClipLights, LitOnlyAbove0dB)
{
    std::atomic<float> first { 0.0f }, second { -3.0f };
    Clip light (first, second);
    light.setBounds (0, 0, 26, 26);
    const auto strip = embedded::image ("clipping_png");
    const juce::Rectangle<int> dark { 0, 0, 26, 26 }, lit { 0, 26, 26, 26 };

    EXPECT_TRUE (shows (snapshot (light), { 0, 0, 26, 26 }, strip, dark));
    EXPECT_FALSE (light.refresh());
    second = 0.01f;
    EXPECT_TRUE (light.refresh());
    EXPECT_TRUE (shows (snapshot (light), { 0, 0, 26, 26 }, strip, lit));
    EXPECT_FALSE (light.refresh()); // still lit: nothing to repaint
    second = -0.01f;
    EXPECT_TRUE (light.refresh());
    EXPECT_TRUE (shows (snapshot (light), { 0, 0, 26, 26 }, strip, dark)); // no hold
}

TEST (StateButtons, HalvesShowOffAndOn)
{
    juce::Image strip (juce::Image::ARGB, 20, 40, true);
    strip.clear ({ 0, 0, 20, 20 }, juce::Colours::red);
    strip.clear ({ 0, 20, 20, 20 }, juce::Colours::blue);

    for (const bool swapped : { false, true })
    {
        StateButton button (strip, true, swapped);
        button.setBounds (0, 0, 20, 20);
        const auto off = swapped ? juce::Colours::blue : juce::Colours::red;
        const auto on = swapped ? juce::Colours::red : juce::Colours::blue;
        EXPECT_EQ (snapshot (button).getPixelAt (10, 10), off);
        button.triggerClick();
        EditorFixture::pump (20);
        EXPECT_TRUE (button.getToggleState());
        EXPECT_EQ (snapshot (button).getPixelAt (10, 10), on);
    }
}

/** Heights of the item components of the list a combo box opens inside the main window; a
    picture of the window with the list open is left for review. */
std::vector<int> openedItemHeights (MainWindow& window, SelectionBox& box, const char* pictureName)
{
    const int before = window.getNumChildComponents();
    box.showPopup();
    std::vector<int> heights;
    if (window.getNumChildComponents() == before + 1)
        for (auto* item : window.getChildComponent (before)->getChildren())
            if (item->getWidth() > 100) // items span the list; scroll arrows and borders do not
                heights.push_back (item->getHeight());
    EditorFixture::keepPicture (window, pictureName);

    juce::PopupMenu::dismissAllActiveMenus();
    EditorFixture::pump (50);
    return heights;
}

TEST_F (EditorFixture, ListsMeasureAsDesigned)
{
    writePreset (factoryFolder(), "Factory One", 0.2f, 1);
    writePreset (userFolder(), "User One", 0.3f, 2);
    auto& w = open();

    // Selector: RIPPLE 116 high, then a separator of 13 and items of 58; every other heading 58.
    const auto selector = openedItemHeights (w, w.irBox, "selector-list.png");
    ASSERT_EQ (selector.size(), 38u + 5u + 5u);
    EXPECT_EQ (selector[0], 116);
    EXPECT_EQ (selector[1], 13);
    for (size_t i = 2; i < selector.size(); ++i)
        EXPECT_TRUE (selector[i] == 58 || selector[i] == 13) << i << ": " << selector[i];

    // Preset list: INITIALIZE, heading, factory item, separator, heading, user item.
    const auto presets = openedItemHeights (w, w.presetBox, "preset-list.png");
    EXPECT_EQ (presets, (std::vector<int> { 46, 69, 46, 53, 69, 46 }));
}

TEST (Menus, SeparatorsAndHighlights)
{
    // The preset list's separator is a 4-pixel bar 30 pixels below the item's top, inset 38.
    RotarySliderStyle<1> presetStyle;
    juce::Image item (juce::Image::ARGB, 400, 53, true);
    {
        juce::Graphics g (item);
        presetStyle.drawPopupMenuItem (g, { 0, 0, 400, 53 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    for (int y = 0; y < 53; ++y)
        EXPECT_EQ (item.getPixelAt (200, y).getAlpha() > 0, y >= 30 && y < 34) << y;
    EXPECT_EQ (item.getPixelAt (37, 31).getAlpha(), 0);
    EXPECT_GT (item.getPixelAt (38, 31).getAlpha(), 0);

    // Items up to 49 pixels high show no bar at all.
    juce::Image small (juce::Image::ARGB, 400, 49, true);
    {
        juce::Graphics g (small);
        presetStyle.drawPopupMenuItem (g, { 0, 0, 400, 49 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    for (int y = 0; y < 49; ++y)
        EXPECT_EQ (small.getPixelAt (200, y).getAlpha(), 0) << y;

    // The selector's separator: a 3-pixel bar at the top of its 13 pixels, inset 36.
    LookAndFeel2 selectorStyle;
    juce::Image bar (juce::Image::ARGB, 400, 13, true);
    {
        juce::Graphics g (bar);
        selectorStyle.drawPopupMenuItem (g, { 0, 0, 400, 13 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    for (int y = 0; y < 13; ++y)
        EXPECT_EQ (bar.getPixelAt (200, y).getAlpha() > 0, y < 3) << y;
    EXPECT_EQ (bar.getPixelAt (35, 1).getAlpha(), 0);

    // A highlighted inactive item gets the bar at full strength and its text faded.
    juce::Image highlighted (juce::Image::ARGB, 400, 58, true);
    {
        juce::Graphics g (highlighted);
        selectorStyle.drawPopupMenuBackground (g, 400, 58);
        selectorStyle.drawPopupMenuItem (g, { 0, 0, 400, 58 }, false, false, true, false, false, "HR-12", {}, nullptr, nullptr);
    }
    EXPECT_EQ (highlighted.getPixelAt (30, 4), juce::Colour (0xffeaede9));
    EXPECT_EQ (highlighted.getPixelAt (10, 4), juce::Colour (0xffc0cbbe));
}
} // namespace
