// What the face's pictures cost a host that loads the built bundle: nothing until the window
// opens, little while it is open, and nothing in the way of destroying an instance.

#include <gtest/gtest.h>

// After gtest: Xlib defines None.
#include "support/HostedWindow.h"
#include "support/ScopedTemporaryHome.h"

namespace
{
using namespace hostedWindow;

bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Creates an instance, opens its window if asked, lets `lifetimeMs` pass, then closes the
    window and destroys the instance, as a host does; then no picture decoder may be left. */
void destroyAfter (int lifetimeMs, bool withWindow)
{
    juce::String error;
    auto instance = createInstance (DRIFTCOIL_TEST_BUNDLE, error);
    ASSERT_NE (instance, nullptr) << error;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (withWindow)
    {
        editor = open (*instance);
        ASSERT_NE (editor, nullptr);
    }
    pump (lifetimeMs);
    editor.reset();
    // A thread killed by force would end the process here.
    instance.reset();
    EXPECT_EQ (processProbe::threadsNamedOnceSettled (processProbe::pictureDecoderName, 0), 0) << lifetimeMs;
}

TEST (HostedPictures, NothingIsDecodedWhileTheWindowStaysClosed)
{
    ScopedTemporaryHome home;
    juce::String error;
    auto instance = createInstance (DRIFTCOIL_TEST_BUNDLE, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);

    const double before = heapBytesInUse();
    pump (2000);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    instance->processBlock (block, midi);
    pump (500);

    // Before, every picture (111 MB) was decoded within two seconds of the first instance.
    EXPECT_LT (heapBytesInUse() - before, 4.0e6);
    EXPECT_EQ (processProbe::threadsNamed (processProbe::pictureDecoderName), 0);
}

TEST (HostedPictures, DestroyingAnInstanceAtOnceLeavesNoThread)
{
    ScopedTemporaryHome home;
    for (const int lifetimeMs : { 0, 100 })
        destroyAfter (lifetimeMs, false);
}

TEST (EditorWindow, ClosingAndDestroyingWhilePicturesDecodeStopsTheDecoders)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display";
    ScopedTemporaryHome home;
    rememberWidth (1527);

    // From the first paint (decoders just started) to well into decoding the large strips.
    for (const int openMs : { 0, 20, 100, 300 })
        destroyAfter (openMs, true);
}

TEST (EditorWindow, TheOpenWindowHoldsItsPicturesAtTheSizeItShowsThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display";
    ScopedTemporaryHome home;

    // Before, the open window held 111 MB of full-size pictures whatever its size.
    struct Case
    {
        int width;
        double limitMB;
    };
    // The first window of the process also sets up what every later one shares (the system's
    // fonts, the display's resources), so a window at the smallest size goes first and is only
    // checked for giving its pictures back with its instance.
    for (const auto& c : { Case { 509, 1.0e9 }, Case { 1018, 40.0 }, Case { 1527, 80.0 } })
    {
        rememberWidth (c.width);
        juce::String error;
        auto instance = createInstance (DRIFTCOIL_TEST_BUNDLE, error);
        ASSERT_NE (instance, nullptr) << error;
        ASSERT_TRUE (loadDefaultResponse (*instance)); // so that the window's own cost is all that follows
        pump (200);
        const double before = heapBytesInUse();

        auto editor = open (*instance);
        ASSERT_NE (editor, nullptr);
        pumpUntilIdle();
        EXPECT_EQ (editor->getWidth(), c.width);
        const double held = (heapBytesInUse() - before) / 1.0e6;
        EXPECT_LE (held, c.limitMB) << c.width;
        if (c.width > 509)
        {
            // Every knob's frames are there: missing strips would leave far less.
            EXPECT_GE (held, c.limitMB / 2.0) << c.width;
        }

        editor.reset();
        instance.reset();
        EXPECT_EQ (processProbe::threadsNamedOnceSettled (processProbe::pictureDecoderName, 0), 0);
        if (c.width > 509)
        {
            EXPECT_LT ((heapBytesInUse() - before) / 1.0e6, 2.0) << "the pictures go with the last instance";
        }
    }
}
} // namespace
