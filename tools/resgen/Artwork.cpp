/*
 * Writes one blank PNG per table row into the given folder, replacing files of the same name. The
 * table alone decides names, sizes and pixel formats; the loop treats every row alike.
 */
#include "Artwork.h"

// Stand-in pictures with the right names, sizes and alpha channels, until the drawn
// artwork replaces this file.

namespace resgen
{
void writeArtwork (const juce::File& outputDirectory)
{
    struct Picture { const char* name; int width, height; bool alpha; };
    // Strip heights are whole multiples of their frame counts, which the preview code divides by:
    // main_slider.png has 129 frames of 345 rows (44505), meter.png 147 of 18 (2646). A new height
    // must keep this.
    static constexpr Picture pictures[] = {
        { "background.png", 1826, 1018, false }, { "bypass_button.png", 154, 116, true },
        { "cancel_button.png", 227, 68, true }, { "clipping.png", 26, 52, true },
        { "delete_button.png", 227, 68, true }, { "delete_icon.png", 40, 40, true },
        { "delete_user_preset_window.png", 1826, 1018, true }, { "input_output_slider.png", 80, 9996, true },
        { "main_slider.png", 345, 44505, true }, { "meter.png", 344, 2646, true },
        { "modulation_button.png", 154, 116, true }, { "preset_dropdown.png", 726, 54, true },
        { "preset_left_button.png", 40, 40, true }, { "preset_right_button.png", 40, 40, true },
        { "reverb_arrow_down.png", 29, 29, true }, { "reverb_arrow_up.png", 29, 29, true },
        { "save_button.png", 227, 68, true }, { "save_icon.png", 40, 40, true },
        { "save_user_preset_window.png", 1826, 1018, true }, { "small_slider1.png", 115, 14835, true },
        { "small_slider2.png", 115, 14835, true }, { "small_slider3.png", 115, 14835, true },
        { "small_slider4.png", 115, 14835, true }, { "switch.png", 115, 230, true },
    };

    for (const auto& p : pictures)
    {
        // The final true clears the pixels: transparent for ARGB, black for RGB.
        juce::Image image (p.alpha ? juce::Image::ARGB : juce::Image::RGB, p.width, p.height, true);
        juce::PNGImageFormat png;
        auto file = outputDirectory.getChildFile (p.name);
        // FileOutputStream appends to an existing file, so the old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            png.writeImageToStream (image, out);
    }
}
} // namespace resgen
