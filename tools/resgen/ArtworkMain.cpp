/*
 * Runs writeArtwork() on a folder, reports the time taken and, when asked, builds preview pictures
 * from the result. The preview reads the PNGs back from disk, so it has to follow the writing and
 * use the same folder. frameOf() cuts single frames out of the strips for both the composed face
 * and the sheet of sample frames. The exit code is 2 for wrong arguments, 1 for an exception while
 * writing the artwork and 0 otherwise.
 */
#include "Artwork.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <iostream>

namespace
{
    /** One frame of a vertical film strip. */
    juce::Image frameOf (const juce::Image& strip, int frames, int frame)
    {
        // Integer division, so the strip's height should be a multiple of frames. For
        // main_slider.png 44505 / 129 = 345, and frame 42 starts at row 14490.
        const auto height = strip.getHeight() / frames;
        return strip.getClippedImage ({ 0, frame * height, strip.getWidth(), height });
    }

    /** The face as the editor shows it: every control's picture pasted at its place, with a few chosen values. */
    void writePreview (const juce::File& folder)
    {
        const auto load = [&] (const char* name) { return juce::ImageFileFormat::loadFrom (folder.getChildFile (name)); };
        // background.png is written without an alpha channel, unlike the pictures pasted over it.
        auto face = load ("background.png").convertedToFormat (juce::Image::ARGB);
        juce::Graphics g (face);
        const auto put = [&] (const juce::Image& image, int x, int y) { g.drawImageAt (image, x, y); };

        put (frameOf (load ("bypass_button.png"), 2, 0), 99, 56);
        put (frameOf (load ("modulation_button.png"), 2, 1), 278, 56);
        put (load ("preset_dropdown.png"), 554, 57);
        put (load ("preset_left_button.png"), 1312, 64);
        put (load ("preset_right_button.png"), 1355, 65);
        put (load ("save_icon.png"), 1531, 65);
        put (load ("delete_icon.png"), 1588, 65);
        put (frameOf (load ("main_slider.png"), 129, 42), 256, 338);
        put (frameOf (load ("switch.png"), 2, 0), 1463, 405);
        put (load ("reverb_arrow_up.png"), 1304, 435);
        put (load ("reverb_arrow_down.png"), 1304, 464);

        const char* const smallStrips[] { "small_slider1.png", "small_slider2.png", "small_slider3.png", "small_slider4.png", "small_slider1.png" };
        // Both arrays run parallel to smallStrips, whose first strip serves again for the fifth
        // place. Frames must stay within 0 to 128.
        const int smallX[] { 638, 800, 961, 1124, 1288 }, smallFrames[] { 128, 20, 64, 0, 100 };
        for (int i = 0; i < 5; ++i)
            put (frameOf (load (smallStrips[i]), 129, smallFrames[i]), smallX[i], 523);

        const auto io = load ("input_output_slider.png");
        // Frame 73 is the middle of 0 to 146.
        put (frameOf (io, 147, 73), 534, 882);
        put (frameOf (io, 147, 120), 1209, 882);

        const auto meter = load ("meter.png");
        for (auto [x, upper, lower] : { std::tuple { 137, 100, 90 }, std::tuple { 1316, 146, 140 } })
        {
            put (frameOf (meter, 147, upper), x, 895);
            // Keeps 16 of the frame's 18 rows for the lower bar, which starts 26 pixels below the
            // upper one.
            put (frameOf (meter, 147, lower).getClippedImage ({ 0, 0, 344, 16 }), x, 921);
        }
        const auto clip = load ("clipping.png");
        put (frameOf (clip, 2, 0), 487, 903);
        put (frameOf (clip, 2, 1), 1666, 903);

        juce::PNGImageFormat png;
        const auto writeTo = [&] (const juce::Image& image, const char* name)
        {
            const auto file = folder.getChildFile (name);
            // Removes an earlier preview, as the stream would otherwise add to its end.
            file.deleteFile();
            juce::FileOutputStream out (file);
            png.writeImageToStream (image, out);
        };
        writeTo (face, "preview_face.png");

        // First, middle and last frames of every strip, side by side on the panel's colour.
        juce::Image sheet (juce::Image::ARGB, 1200, 760, true);
        juce::Graphics s (sheet);
        s.fillAll (juce::Colour (0xffcfd1ca));
        s.drawImageAt (face.getClippedImage ({ 40, 600, 1200, 760 }), 0, 0);
        // Alpha 0xcc is 80 percent, so the face drawn just before stays faintly visible behind the
        // samples.
        s.fillAll (juce::Colour (0xccd0d2cb));
        int x = 10;
        for (int frameIndex : { 0, 64, 128 })
        {
            s.drawImageAt (frameOf (load ("main_slider.png"), 129, frameIndex), x, 10);
            x += 350;
        }
        x = 10;
        for (auto name : { "small_slider1.png", "small_slider2.png", "small_slider3.png", "small_slider4.png" })
        {
            for (int frameIndex : { 0, 64, 128 })
            {
                s.drawImageAt (frameOf (load (name), 129, frameIndex), x, 370);
                x += 96;
            }
            // Each strip takes 3 * 96 + 10 = 298 pixels, so the groups start at 10, 308, 606 and
            // 904.
            x += 10;
        }
        x = 10;
        for (int frameIndex : { 0, 73, 146 })
        {
            s.drawImageAt (frameOf (io, 147, frameIndex), x, 500);
            x += 85;
        }
        // x carries on from the sliders, at 10 + 3 * 85 = 265.
        for (auto name : { "bypass_button.png", "modulation_button.png" })
            for (int frameIndex : { 0, 1 })
            {
                s.setColour (juce::Colour (0xff6d8a6b));
                // The patch leaves a 3-pixel border around a 154 by 58 button frame.
                s.fillRect (x, 500, 160, 64);
                s.drawImageAt (frameOf (load (name), 2, frameIndex), x + 3, 503);
                x += 165;
            }
        x = 10;
        for (int frameIndex : { 0, 1 })
        {
            s.drawImageAt (frameOf (load ("switch.png"), 2, frameIndex), x, 580);
            s.drawImageAt (frameOf (clip, 2, frameIndex), x + 130, 620);
            x += 170;
        }
        // Multiplying before dividing spreads seven samples over the whole strip: frames 0, 24,
        // 48, 73, 97, 121 and 146. The first four fill the column at x 360, the other three the
        // one at 780.
        for (int i = 0; i < 7; ++i)
            s.drawImageAt (frameOf (meter, 147, i * 146 / 6), 360 + (i / 4) * 420, 580 + (i % 4) * 24);
        writeTo (sheet, "preview_frames.png");

        for (auto [window, button, preview] : { std::tuple { "save_user_preset_window.png", "save_button.png", "preview_save.png" },
                                                std::tuple { "delete_user_preset_window.png", "delete_button.png", "preview_delete.png" } })
        {
            // A plain Image copy shares its pixels, so without createCopy() the first window would
            // also show in the second preview.
            auto withWindow = face.createCopy();
            juce::Graphics w (withWindow);
            w.drawImageAt (load (window), 0, 0);
            w.drawImageAt (load (button), 665, 581);
            w.drawImageAt (load ("cancel_button.png"), 934, 581);
            writeTo (withWindow, preview);
        }
    }
}

// Writes the face's pictures into the folder given as the first argument; "--preview" also composes the face.
int main (int argc, char** argv)
{
    // argc counts the program name, and argv[2] is read only when argc is 3. A misspelt flag stops
    // here, before anything is written.
    if (argc < 2 || argc > 3 || (argc == 3 && juce::String (argv[2]) != "--preview"))
    {
        std::cerr << "usage: driftcoil-artwork <output folder> [--preview]\n";
        return 2;
    }

    // Has to outlive all image work, the preview included, so it stays in scope until main
    // returns.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // A steady clock is unaffected by changes to the system time. The span covers writeArtwork()
    // but not the preview.
    const auto start = std::chrono::steady_clock::now();
    try
    {
        resgen::writeArtwork (folder);
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << '\n';
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "artwork written in " << took.count() << " s\n";

    if (argc == 3)
        writePreview (folder);
    return 0;
}
