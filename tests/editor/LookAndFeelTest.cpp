// The film-strip drawing of knobs, meters, lights and switches, and the menus' item sizes,
// checked on the pixels and the real pop-up windows.

#include "editor/AreaAverage.h"
#include "editor/EditorFixture.h"

#include <algorithm>
#include <cmath>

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
    meter.setBounds (design::main::inputMeter.withZeroOrigin());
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
    light.setBounds (design::main::inputClip.withZeroOrigin());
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

    // Selector: RIPPLE 116 high, then a separator of 13 and items of 58; every other heading 58;
    // last a separator and "LOAD FILE…".
    const auto selector = openedItemHeights (w, w.irBox, "selector-list.png");
    ASSERT_EQ (selector.size(), 38u + 5u + 5u + 2u);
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

namespace
{
juce::Image filled (int width, int height, std::initializer_list<juce::Colour> pixels)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    auto colour = pixels.begin();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++colour)
            image.setPixelAt (x, y, *colour);
    return image;
}

TEST (AreaAverage, EachPixelIsTheMeanOfWhatItCovers)
{
    // Four grey levels onto three pixels: each new pixel covers 4/3 of the old ones.
    const auto grey = [] (juce::uint8 v) { return juce::Colour (v, v, v); };
    const auto ramp = areaAveraged (filled (4, 1, { grey (0), grey (120), grey (240), grey (60) }), 3, 1);
    ASSERT_EQ (ramp.getBounds(), juce::Rectangle<int> (0, 0, 3, 1));
    for (const auto& [x, expected] : { std::pair { 0, 30 }, std::pair { 1, 180 }, std::pair { 2, 105 } })
        EXPECT_NEAR (ramp.getPixelAt (x, 0).getRed(), expected, 1) << x;

    // A one-pixel checkerboard reduced fourfold is an even grey, in both directions.
    juce::Image checks (juce::Image::RGB, 64, 64, false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checks.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::black : juce::Colours::white);
    const auto reduced = areaAveraged (checks, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_NEAR (reduced.getPixelAt (x, y).getGreen(), 128, 1) << x << "," << y;

    // Transparent beside opaque red: half-covered red, with no dark fringe.
    const auto edge = areaAveraged (filled (2, 1, { juce::Colours::transparentBlack, juce::Colours::red }), 1, 1);
    EXPECT_NEAR (edge.getPixelAt (0, 0).getAlpha(), 128, 1);
    EXPECT_NEAR (edge.getPixelAt (0, 0).getRed(), 255, 2);

    // Uneven steps both ways against the mean worked out in doubles, pixel by pixel.
    juce::Random random (7);
    juce::Image noise (juce::Image::ARGB, 37, 23, false);
    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
        {
            const auto a = (juce::uint8) random.nextInt (256);
            noise.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256), a));
        }
    const auto reducedNoise = areaAveraged (noise, 10, 7);
    const double stepX = 3.7, stepY = 23.0 / 7.0;
    const juce::Image::BitmapData noisePixels (noise, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
        {
            double alpha = 0.0;
            for (int sy = 0; sy < noise.getHeight(); ++sy)
                for (int sx = 0; sx < noise.getWidth(); ++sx)
                {
                    const double coverX = std::max (0.0, std::min ((x + 1) * stepX, sx + 1.0) - std::max (x * stepX, (double) sx));
                    const double coverY = std::max (0.0, std::min ((y + 1) * stepY, sy + 1.0) - std::max (y * stepY, (double) sy));
                    alpha += coverX * coverY * reinterpret_cast<const juce::PixelARGB*> (noisePixels.getPixelPointer (sx, sy))->getAlpha();
                }
            ASSERT_NEAR (reducedNoise.getPixelAt (x, y).getAlpha(), alpha / (stepX * stepY), 1.0) << x << "," << y;
        }

    EXPECT_FALSE (areaAveraged ({}, 4, 4).isValid());
    EXPECT_FALSE (areaAveraged (checks, 0, 4).isValid());
    EXPECT_EQ (areaAveraged (checks, 100, 8).getBounds(), juce::Rectangle<int> (0, 0, 100, 8));
}

/** Mean brightness difference between `area` of `image` and of `reference`, at the best of the
    offsets of up to a pixel either way. */
double meanDifference (const juce::Image& image, const juce::Image& reference, juce::Rectangle<int> area)
{
    double best = 1.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            double sum = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    sum += std::abs (image.getPixelAt (x, y).getBrightness() - reference.getPixelAt (x + dx, y + dy).getBrightness());
            best = std::min (best, sum / (double) (area.getWidth() * area.getHeight()));
        }
    return best;
}

// At the smallest window the face's picture is the area-averaged reduction where no control
// covers it, captions among them; JUCE's own high-quality resampling would look different there.
TEST_F (EditorFixture, TheSmallestFaceIsAnAreaAveragedReduction)
{
    // The editor as a host shows it, at its smallest.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor().createEditor());
    editor->setSize (design::minimumEditorWidth, design::minimumEditorHeight);
    const auto& w = *dynamic_cast<MainWindow*> (editor->getChildComponent (0));
    editor->createComponentSnapshot (editor->getLocalBounds()); // asks for the pictures
    waitForPictures();
    const auto shown = editor->createComponentSnapshot (editor->getLocalBounds());
    const float scale = (float) design::minimumEditorWidth / (float) design::width;
    const auto reduced = (w.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
    const auto full = w.background.fullSizeFrame (0);
    const auto expected = areaAveraged (full, reduced.getWidth(), reduced.getHeight());
    const auto resampled = full.rescaled (reduced.getWidth(), reduced.getHeight(), juce::Graphics::highResamplingQuality);

    // "REVERB SELECTION" and "MIX", as laid out on the artwork.
    for (const auto caption : { juce::Rectangle<int> (880, 380, 320, 45), juce::Rectangle<int> (370, 700, 110, 45) })
    {
        const auto area = (caption.toFloat() * scale).getSmallestIntegerContainer();
        EXPECT_LT (meanDifference (shown, expected, area), 0.005) << caption.toString();
        EXPECT_GT (meanDifference (resampled, expected, area), 0.01) << caption.toString() << ": the check cannot tell";
    }
}

// The selector opens on the playing response, scrolled: the first item it shows starts below
// the up arrow instead of half under it.
TEST_F (EditorFixture, TheSelectorListOpensWithItsTopItemClearOfTheArrow)
{
    auto& w = open();
    ASSERT_EQ (w.irBox.getSelectedItemIndex(), AudioPluginAudioProcessor::defaultImpulseResponse);
    const int before = w.getNumChildComponents();
    w.irBox.showPopup();
    ASSERT_EQ (w.getNumChildComponents(), before + 1);
    auto* list = w.getChildComponent (before);

    const int arrowBottom = LookAndFeel2::upArrowBottom (24);
    bool scrolled = false;
    for (auto* item : list->getChildren())
    {
        scrolled = scrolled || item->getY() < 0;
        if (item->getBottom() > arrowBottom)
        {
            EXPECT_GE (item->getY(), arrowBottom) << item->getY() << "+" << item->getHeight();
        }
    }
    EXPECT_TRUE (scrolled) << "the list did not open scrolled, so nothing was checked";

    // The list holds one item component per entry (headings and separators too), in order.
    int entry = 0;
    for (juce::PopupMenu::MenuItemIterator it (*w.irBox.getRootMenu()); it.next() && it.getItem().itemID != w.irBox.getSelectedId();)
        ++entry;
    ASSERT_LT (entry, list->getNumChildComponents());
    const auto* selected = list->getChildComponent (entry);
    EXPECT_GE (selected->getY(), arrowBottom);
    EXPECT_LE (selected->getBottom(), list->getHeight() - 24);
    EditorFixture::keepPicture (w, "selector-list-scrolled.png");

    juce::PopupMenu::dismissAllActiveMenus();
    EditorFixture::pump (50);
}
} // namespace
