/*
 * Command-line tool that writes the editor's pictures into a folder and, on request, composes
 * preview images from them. main() checks the arguments, sets up JUCE and calls
 * resgen::writeArtwork(). writePreview() then reads the finished PNG files back from the same
 * folder, so it can only run after that step. It pastes them at the positions from editor/Design.h
 * and adds four pictures of its own: the face, a sheet of strip frames, and the face under each of
 * the two dialogs.
 */
#include "Artwork.h"
#include "editor/Design.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <iostream>

namespace
{
    /** One frame of a vertical film strip. */
    juce::Image frameOf (const juce::Image& strip, int frames, int frame)
    {
        // Frames are counted from 0 at the top and share the height equally. A strip 1470 pixels
        // high with 147 frames has 10 pixels per frame, so frame 73 starts at y = 730.
        const auto height = strip.getHeight() / frames;
        return strip.getClippedImage ({ 0, frame * height, strip.getWidth(), height });
    }

    /** The face as the editor shows it: every control's picture pasted at its place, with a few chosen values. */
    void writePreview (const juce::File& folder)
    {
        // Each call reads and decodes the file again; the strips needed for both the face and the
        // sheet are therefore kept in variables below.
        const auto load = [&] (const char* name) { return juce::ImageFileFormat::loadFrom (folder.getChildFile (name)); };
        auto face = load ("background.png").convertedToFormat (juce::Image::ARGB);
        juce::Graphics g (face);
        // Only the top left corner of the place counts: the picture is drawn at its own size,
        // never scaled to the rectangle.
        const auto put = [&] (const juce::Image& image, juce::Rectangle<int> place) { g.drawImageAt (image, place.getX(), place.getY()); };

        using namespace design::main;
        put (frameOf (load ("bypass_button.png"), 2, 0), bypassButton);
        put (frameOf (load ("modulation_button.png"), 2, 1), modulationButton);
        put (load ("preset_dropdown.png"), presetBox);
        put (load ("preset_left_button.png"), presetLeftButton);
        put (load ("preset_right_button.png"), presetRightButton);
        put (load ("save_icon.png"), saveButton);
        put (load ("delete_icon.png"), deleteButton);
        // A strip of 129 frames runs from 0 to 128 with its middle at 64, so frame 42 stands at
        // about a third of the travel.
        put (frameOf (load ("main_slider.png"), 129, 42), mixSlider);
        put (frameOf (load ("switch.png"), 2, 0), hifiSwitch);
        put (load ("reverb_arrow_up.png"), irUpButton);
        put (load ("reverb_arrow_down.png"), irDownButton);

        for (auto [knob, strip, frame] : { std::tuple { decaySlider, "small_slider1.png", 128 }, std::tuple { preDelaySlider, "small_slider2.png", 20 },
                                           std::tuple { driveSlider, "small_slider3.png", 64 }, std::tuple { highpassSlider, "small_slider4.png", 0 },
                                           std::tuple { lowpassSlider, "small_slider1.png", 100 } })
            put (frameOf (load (strip), 129, frame), knob);

        const auto io = load ("input_output_slider.png");
        // With 147 frames the last is 146 and the exact middle is 73.
        put (frameOf (io, 147, 73), inputGainSlider);
        put (frameOf (io, 147, 120), outputGainSlider);

        // Two bars in each meter, the lower one as the editor's meter draws it: from 5 pixels below the middle.
        const auto meter = load ("meter.png");
        for (auto [place, upper, lower] : { std::tuple { inputMeter, 100, 90 }, std::tuple { outputMeter, 146, 140 } })
        {
            // For a place 20 pixels high, 10 + 5 rows are trimmed and the lower bar keeps the last
            // 5. It is filled from the top rows of its own frame, because withZeroOrigin() moves
            // the cut-out to the frame's corner. The upper frame covers the whole place, so it has
            // to be drawn first.
            const auto lowerBar = place.withTrimmedTop (place.getHeight() / 2 + 5);
            put (frameOf (meter, 147, upper), place);
            put (frameOf (meter, 147, lower).getClippedImage (lowerBar.withZeroOrigin()), lowerBar);
        }
        const auto clip = load ("clipping.png");
        put (frameOf (clip, 2, 0), inputClip);
        put (frameOf (clip, 2, 1), outputClip);

        juce::PNGImageFormat png;
        const auto writeTo = [&] (const juce::Image& image, const char* name)
        {
            const auto file = folder.getChildFile (name);
            // FileOutputStream appends to an existing file, so without this a second run would
            // leave the old picture at the front.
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
        // Alpha 0xcc lays about 80 percent of this colour over the cut-out of the face, which
        // leaves it as a faint backdrop for the frames.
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
            // Three frames at 96 pixels plus this gap make 298 per strip, so the fourth strip
            // starts at x = 904 and its last frame at 1096, inside the sheet's 1200.
            x += 10;
        }
        x = 10;
        for (int frameIndex : { 0, 73, 146 })
        {
            s.drawImageAt (frameOf (io, 147, frameIndex), x, 500);
            x += 85;
        }
        // x is not reset here: the buttons carry on in the same row, from x = 265 after the three
        // gain frames.
        for (auto name : { "bypass_button.png", "modulation_button.png" })
            for (int frameIndex : { 0, 1 })
            {
                s.setColour (juce::Colour (0xff6d8a6b));
                // The coloured patch lies 3 pixels beyond the picture's corner and shows through
                // wherever the button is transparent.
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
        // Multiplying before dividing makes the steps reach both ends: frames 0, 24, 48, 73, 97,
        // 121 and 146. The first four stack at x = 360, the other three at x = 780.
        for (int i = 0; i < 7; ++i)
            s.drawImageAt (frameOf (meter, 147, i * 146 / 6), 360 + (i / 4) * 420, 580 + (i % 4) * 24);
        writeTo (sheet, "preview_frames.png");

        for (auto [window, button, preview] : { std::tuple { "save_user_preset_window.png", "save_button.png", "preview_save.png" },
                                                std::tuple { "delete_user_preset_window.png", "delete_button.png", "preview_delete.png" } })
        {
            // juce::Image shares its pixels when copied, so without createCopy() the first dialog
            // would be painted into face and show up behind the second.
            auto withWindow = face.createCopy();
            juce::Graphics w (withWindow);
            w.drawImageAt (load (window), 0, 0);
            w.drawImageAt (load (button), design::dialog::confirmButton.getX(), design::dialog::confirmButton.getY());
            w.drawImageAt (load ("cancel_button.png"), design::dialog::cancelButton.getX(), design::dialog::cancelButton.getY());
            writeTo (withWindow, preview);
        }
    }
}

// Writes the face's pictures into the folder given as the first argument; "--preview" also composes the face.
int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && juce::String (argv[2]) != "--preview"))
    {
        std::cerr << "usage: driftcoil-artwork <output folder> [--preview]\n";
        return 2;
    }

    // Has to outlive all the drawing below, hence its place at the top level of main().
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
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
    // Taken before the preview is composed, so the printed time covers writeArtwork() alone.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "artwork written in " << took.count() << " s\n";

    if (argc == 3)
        writePreview (folder);
    return 0;
}
