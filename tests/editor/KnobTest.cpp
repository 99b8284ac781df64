// The knobs in the hand: how far a drag turns them at every window size, Shift for fine
// adjustment, the double-click reset, and where the value bubble appears while turning.

#include "editor/EditorFixture.h"

#include <tuple>

namespace
{
struct Knobs : EditorFixture
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    MainWindow& openAt (int width)
    {
        editor.reset (processor().createEditor());
        editor->setSize (width, (int) ((float) width / design::aspectRatio));
        editor->setVisible (true);
        pump();
        return *dynamic_cast<MainWindow*> (editor->getChildComponent (0));
    }

    void TearDown() override
    {
        editor.reset();
        EditorFixture::TearDown();
    }

    static juce::MouseEvent event (juce::Component& knob, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
    {
        const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
        // A time of its own for every event: the slider ignores a second wheel event of the same time.
        static juce::int64 eventCount = 0;
        const auto now = juce::Time (juce::Time::currentTimeMillis() + ++eventCount);
        return { mouse, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, at, now, clicks, false };
    }

    /** Presses on the knob's centre and drags it up by each step in turn, in screen pixels,
        Shift held for the steps marked so; returns the knob's travel as a share of its range. */
    static double dragUp (juce::Slider& knob, std::initializer_list<std::pair<float, bool>> steps)
    {
        const float scale = juce::Component::getApproximateScaleFactorForComponent (&knob);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto start = knob.valueToProportionOfLength (knob.getValue());
        auto at = knob.getLocalBounds().getCentre().toFloat();

        knob.mouseDown (event (knob, at, left));
        for (const auto& [screenPixels, shift] : steps)
        {
            at.y -= screenPixels / scale;
            knob.mouseDrag (event (knob, at, shift ? left.withFlags (juce::ModifierKeys::shiftModifier) : left));
        }
        knob.mouseUp (event (knob, at, {}));
        return knob.valueToProportionOfLength (knob.getValue()) - start;
    }
};

TEST_F (Knobs, TheWholeRangeTakesTheSameScreenDistanceAtEveryWindowSizeAndShiftIsFine)
{
    const auto full = Knob::fullRangeScreenPixels;
    ASSERT_NEAR (full, 139.4, 0.1); // 250 pixels of the face at its default width

    for (const int width : { design::minimumEditorWidth, design::defaultEditorWidth, design::maximumEditorWidth })
    {
        SCOPED_TRACE (width);
        auto& w = openAt (width);
        auto& knob = w.mixSlider;
        struct Case
        {
            std::initializer_list<std::pair<float, bool>> steps;
            double travel;
        };
        for (const auto& c : { Case { { { (float) full / 4, false }, { (float) full / 4, false } }, 0.5 },
                               Case { { { (float) full / 2, true } }, 0.05 },
                               // Shift pressed mid-drag: no jump, only the rest goes slowly.
                               Case { { { (float) full / 5, false }, { (float) full / 5, true } }, 0.22 } })
        {
            knob.setValue (knob.proportionOfLengthToValue (0.1), juce::sendNotificationSync);
            EXPECT_NEAR (dragUp (knob, c.steps), c.travel, 0.005);
        }

        // Past the end it stops.
        knob.setValue (knob.proportionOfLengthToValue (0.1), juce::sendNotificationSync);
        EXPECT_NEAR (dragUp (knob, { { (float) full * 3, false } }), 0.9, 1.0e-6);
        EXPECT_FLOAT_EQ (value ("Mix"), 1.0f);
    }
}

TEST_F (Knobs, ShiftTurnsTheWheelFinelyAndADoubleClickStillResets)
{
    auto& w = openAt (design::defaultEditorWidth);
    auto& knob = w.decaySlider;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;

    double moved[2] {};
    for (const bool shift : { false, true })
    {
        knob.setValue (0.5, juce::sendNotificationSync);
        const auto mods = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        knob.mouseWheelMove (event (knob, { 50, 50 }, mods), wheel);
        moved[shift] = knob.getValue() - 0.5;
    }
    EXPECT_GT (moved[0], 0.01);
    EXPECT_NEAR (moved[1], moved[0] / 10, 1.0e-6);

    // A double-click returns to the default, and a drag after it starts from there.
    knob.setValue (0.2, juce::sendNotificationSync);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (event (knob, centre, left, 2));
    knob.mouseDoubleClick (event (knob, centre, left, 2));
    EXPECT_FLOAT_EQ (value ("Decay"), 1.0f);
    knob.mouseDrag (event (knob, centre.translated (0, 50), left, 2));
    knob.mouseUp (event (knob, centre.translated (0, 50), {}, 2));
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&knob);
    EXPECT_NEAR (knob.getValue(), 1.0 - 50.0 * scale / Knob::fullRangeScreenPixels, 0.002);
}

// The bubble with the value stands over the knob being turned, whichever it is.
TEST_F (Knobs, TheValueBubbleAppearsOverTheKnobBeingTurned)
{
    auto& w = openAt (design::defaultEditorWidth);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    for (auto* knob : std::initializer_list<juce::Slider*> { &w.inputGainSlider, &w.outputGainSlider, &w.decaySlider, &w.mixSlider,
                                                              &w.preDelaySlider, &w.lowpassSlider, &w.highpassSlider, &w.driveSlider })
    {
        SCOPED_TRACE (knob->getComponentID().toStdString());
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        knob->mouseDown (event (*knob, centre, left));

        juce::BubbleComponent* bubble = nullptr;
        for (auto* child : w.getChildren())
            if (auto* b = dynamic_cast<juce::BubbleComponent*> (child); b != nullptr && b->isVisible())
                bubble = b;
        ASSERT_NE (bubble, nullptr);
        const auto area = bubble->getBounds();
        EXPECT_GE (area.getCentreX(), knob->getX());
        EXPECT_LE (area.getCentreX(), knob->getRight());
        EXPECT_LE (area.getBottom(), knob->getY() + knob->getHeight() / 4); // above, not beside
        EXPECT_GE (area.getY(), 0);
        if (knob == &w.lowpassSlider)
            keepPicture (w, "value-bubble.png");

        knob->mouseUp (event (*knob, centre, {}));
    }
}
} // namespace
