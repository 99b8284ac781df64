/*
 * Checks the picture files that resgen::writeArtwork puts in a folder, both as PNG files and as
 * strips of stacked frames. One run of the writer serves the whole suite, and the tests share its
 * folder and a cache of decoded strips through static members. Pixel tests take single frames from
 * frame(), which cuts them by the frame counts in imageTable, and compare them with samePixels()
 * or lightOf(). The table test decodes the files afresh and reads their header bytes instead.
 */
#include "Artwork.h"
#include "editor/Design.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Width and height are those of the whole file: switch.png is 230 rows high with 2 frames, so one
// frame has 115 rows.
struct Geometry
{
    // The count is 1 for a plain picture and must not be 0, because frame() divides by it.
    int width, height, frames;
    bool alpha;
};

// The image table: every picture's size, its number of stacked frames and whether it carries alpha.
const std::map<juce::String, Geometry> imageTable {
    { "background.png", { design::width, design::height, 1, false } },
    { "bypass_button.png", { 154, 116, 2, true } },
    { "cancel_button.png", { 227, 68, 1, true } },
    { "clipping.png", { 26, 52, 2, true } },
    { "delete_button.png", { 227, 68, 1, true } },
    { "delete_icon.png", { 40, 40, 1, true } },
    { "delete_user_preset_window.png", { design::width, design::height, 1, true } },
    { "input_output_slider.png", { 80, 9996, 147, true } },
    { "main_slider.png", { 345, 44505, 129, true } },
    { "meter.png", { 344, 2646, 147, true } },
    { "modulation_button.png", { 154, 116, 2, true } },
    { "preset_dropdown.png", { 726, 54, 1, true } },
    { "preset_left_button.png", { 40, 40, 1, true } },
    { "preset_right_button.png", { 40, 40, 1, true } },
    { "reverb_arrow_down.png", { 29, 29, 1, true } },
    { "reverb_arrow_up.png", { 29, 29, 1, true } },
    { "save_button.png", { 227, 68, 1, true } },
    { "save_icon.png", { 40, 40, 1, true } },
    { "save_user_preset_window.png", { design::width, design::height, 1, true } },
    { "small_slider1.png", { 115, 14835, 129, true } },
    { "small_slider2.png", { 115, 14835, 129, true } },
    { "small_slider3.png", { 115, 14835, 129, true } },
    { "small_slider4.png", { 115, 14835, 129, true } },
    { "switch.png", { 115, 230, 2, true } },
};

/** Writes the artwork once for the whole suite: it is the slow part of every check here. */
class ArtworkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // TemporaryFile only picks an unused path and creates nothing there; the writer gets that
        // path as a directory.
        folder = std::make_unique<juce::TemporaryFile>();
        resgen::writeArtwork (folder->getFile());
    }

    static void TearDownTestSuite()
    {
        decoded.clear();
        // The contents have to go first: the TemporaryFile destructor deletes its path like a
        // single file, which fails on a directory that is not empty.
        folder->getFile().deleteRecursively();
        folder.reset();
    }

    static juce::File fileNamed (const juce::String& name) { return folder->getFile().getChildFile (name); }

    // Cuts frame `index`, counted from 0 at the top, out of a strip. For meter.png, 2646 / 147
    // gives 18 rows a frame, so frame 146 starts at row 2628. A name outside imageTable makes at()
    // throw.
    static juce::Image frame (const juce::String& name, int index)
    {
        // A reference into the map, so that the image loaded below stays cached for later calls.
        auto& strip = decoded[name];
        if (strip.isNull())
            strip = juce::ImageFileFormat::loadFrom (fileNamed (name));
        const auto height = strip.getHeight() / imageTable.at (name).frames;
        // A clipped image still shares the strip's pixels; the copy makes the frame independent of
        // it.
        return strip.getClippedImage ({ 0, index * height, strip.getWidth(), height }).createCopy();
    }

    /** Sum of the premultiplied brightness: how much light a frame gives off. */
    static double lightOf (const juce::Image& image)
    {
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The colour comes back unpremultiplied, so alpha is applied here: a white pixel
                // at alpha 51 of 255 adds 0.2, and a fully transparent one adds nothing.
                sum += c.getPerceivedBrightness() * c.getFloatAlpha();
            }
        return sum;
    }

    // Exact comparison, alpha included. The loops run over the size of `a` alone, so both images
    // should be equally large.
    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    static inline std::unique_ptr<juce::TemporaryFile> folder;
    static inline std::map<juce::String, juce::Image> decoded;
};

TEST_F (ArtworkTest, WritesEveryPictureOfTheTableAtItsSizeAndAlpha)
{
    juce::Array<juce::File> written;
    folder->getFile().findChildFiles (written, juce::File::findFiles, false, "*.png");
    // Together with opening each name below, an equal count means the folder holds no PNG beyond
    // the table.
    EXPECT_EQ (written.size(), (int) imageTable.size());

    for (const auto& [name, geometry] : imageTable)
    {
        SCOPED_TRACE (name);
        juce::FileInputStream in (fileNamed (name));
        ASSERT_TRUE (in.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.canUnderstand (in));
        // canUnderstand() has already consumed the signature bytes, so decoding must start again
        // from the beginning.
        in.setPosition (0);
        const auto image = png.decodeImage (in);
        EXPECT_EQ (image.getWidth(), geometry.width);
        EXPECT_EQ (image.getHeight(), geometry.height);
        EXPECT_EQ (image.getHeight() % geometry.frames, 0);

        // Byte 25 of a PNG file is the colour type of its header: 6 is RGB with alpha, 2 is RGB.
        juce::MemoryBlock bytes;
        fileNamed (name).loadFileAsData (bytes);
        ASSERT_GT (bytes.getSize(), 26u);
        EXPECT_EQ ((int) static_cast<const juce::uint8*> (bytes.getData())[25], geometry.alpha ? 6 : 2);
        // Byte 24, just before the colour type, is the bit depth: 8 bits per channel.
        EXPECT_EQ ((int) static_cast<const juce::uint8*> (bytes.getData())[24], 8);
    }
}

TEST_F (ArtworkTest, KnobFramesTurnFromFirstToLast)
{
    for (auto name : { "main_slider.png", "small_slider1.png", "small_slider2.png", "small_slider3.png",
                       "small_slider4.png", "input_output_slider.png" })
    {
        SCOPED_TRACE (name);
        const auto frames = imageTable.at (name).frames;
        // With 129 frames these are 0, 64 and 128; with 147 they are 0, 73 and 146.
        const auto first = frame (name, 0), middle = frame (name, frames / 2), last = frame (name, frames - 1);
        EXPECT_FALSE (samePixels (first, last));
        EXPECT_FALSE (samePixels (first, middle));
        EXPECT_FALSE (samePixels (frame (name, 1), first));
    }

    // The four small strips are different drawings.
    for (auto [a, b] : { std::pair { "small_slider1.png", "small_slider2.png" }, std::pair { "small_slider1.png", "small_slider3.png" },
                         std::pair { "small_slider1.png", "small_slider4.png" }, std::pair { "small_slider2.png", "small_slider4.png" } })
        EXPECT_FALSE (samePixels (frame (a, 64), frame (b, 64))) << a << " and " << b;
}

TEST_F (ArtworkTest, TwoStatePicturesDifferBetweenOffAndOn)
{
    for (auto name : { "bypass_button.png", "modulation_button.png", "switch.png", "clipping.png" })
        EXPECT_FALSE (samePixels (frame (name, 0), frame (name, 1))) << name;

    // The lit clip light gives off more light than the dark one.
    EXPECT_GT (lightOf (frame ("clipping.png", 1)), lightOf (frame ("clipping.png", 0)));
}

TEST_F (ArtworkTest, MeterLightsUpFrameByFrame)
{
    auto previous = lightOf (frame ("meter.png", 0));
    for (int index = 1; index < 147; ++index)
    {
        const auto light = lightOf (frame ("meter.png", index));
        // Strictly greater than the frame before, so a step that adds no light fails as well as
        // one that dims.
        EXPECT_GT (light, previous) << "frame " << index;
        previous = light;
    }

    // The last frame is fully lit, up to its rightmost segment.
    const auto full = frame ("meter.png", 146), empty = frame ("meter.png", 0);
    const auto lastSegment = juce::Rectangle<int> (337, 3, 6, 12);
    // Compared as a ratio because the unlit segment may give off some light of its own.
    EXPECT_GT (lightOf (full.getClippedImage (lastSegment)), 2.0 * lightOf (empty.getClippedImage (lastSegment)));
}

// The editor's table says where the logo is printed (the version label keeps clear of it): the
// mark's ink, far darker than the plate, spans that box and stays inside it.
TEST_F (ArtworkTest, TheMakersMarkIsPrintedWhereTheTablePutsTheLogo)
{
    const auto& logo = design::main::logo;
    const auto background = frame ("background.png", 0);
    juce::Rectangle<int> ink;
    // The search reaches 16 pixels past the box on each side; without that margin, ink outside the
    // box could not be noticed.
    const auto around = logo.expanded (16);
    for (int y = around.getY(); y < around.getBottom(); ++y)
        for (int x = around.getX(); x < around.getRight(); ++x)
            if (background.getPixelAt (x, y).getBrightness() < 0.55f)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    EXPECT_TRUE (logo.contains (ink)) << ink.toString();
    EXPECT_GE (ink.getWidth(), logo.getWidth() - 3) << ink.toString();
    EXPECT_GE (ink.getHeight(), logo.getHeight() - 2) << ink.toString();
}

TEST_F (ArtworkTest, WritingTwiceGivesTheSameBytes)
{
    juce::TemporaryFile second;
    resgen::writeArtwork (second.getFile());

    for (const auto& entry : imageTable)
    {
        // New blocks for each picture, since loadFileAsData() appends to what a block already
        // holds.
        juce::MemoryBlock a, b;
        fileNamed (entry.first).loadFileAsData (a);
        second.getFile().getChildFile (entry.first).loadFileAsData (b);
        EXPECT_TRUE (a == b) << entry.first;
    }
    second.getFile().deleteRecursively();
}
} // namespace
