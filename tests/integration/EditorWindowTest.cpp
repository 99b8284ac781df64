// The built bundle's editor opened in a real window by a VST3 host, captured as a user sees it.
// The pictures stay in the build tree (screenshots/) for review.

#include "editor/Design.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct Capture
{
    juce::String output;
    juce::Image image;
};

Capture screenshot (int width, const juce::String& name)
{
    const auto file = juce::File (DRIFTCOIL_SCREENSHOT_DIR).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::ChildProcess tool;
    const juce::StringArray command { DRIFTCOIL_SCREENSHOT_TOOL, "--bundle", DRIFTCOIL_TEST_BUNDLE, "--width",
                                      juce::String (width), "--output", file.getFullPathName() };
    EXPECT_TRUE (tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = tool.readAllProcessOutput();
    EXPECT_EQ (tool.getExitCode(), 0u) << output;
    return { output, juce::ImageFileFormat::loadFrom (file) };
}

TEST (EditorWindow, OpensTheFaceAtDefaultMinimumAndMaximumWidths)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display";

    const auto background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    struct Case
    {
        int requested, width, height;
        const char* file;
    };
    for (const auto& c : { Case { 1018, 1018, 567, "face-default.png" }, Case { 300, 509, 283, "face-minimum.png" },
                           Case { 4000, 1527, 851, "face-maximum.png" } })
    {
        const auto capture = screenshot (c.requested, c.file);
        ASSERT_TRUE (capture.image.isValid()) << capture.output;
        EXPECT_EQ (capture.image.getWidth(), c.width) << c.file;
        // The host's window may round the height up where the editor truncates it.
        EXPECT_NEAR (capture.image.getHeight(), c.height, 1) << c.file;

        // Plain stretches of the face show the background picture where the design puts them.
        const float scale = (float) c.width / (float) design::width;
        for (const auto& [x, y] : { std::pair { 60, 300 }, std::pair { 1750, 300 }, std::pair { 913, 760 }, std::pair { 1100, 250 } })
        {
            const auto shown = capture.image.getPixelAt ((int) ((float) x * scale), (int) ((float) y * scale));
            const auto expected = background.getPixelAt (x, y);
            EXPECT_NEAR (shown.getBrightness(), expected.getBrightness(), 0.08f) << c.file << " at " << x << "," << y;
            EXPECT_NEAR (shown.getHue(), expected.getHue(), 0.08f) << c.file << " at " << x << "," << y;
        }
    }
}
} // namespace
