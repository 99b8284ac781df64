#include "Artwork.h"

#include "artwork/Kit.h"

#include <functional>

namespace resgen
{
void writeArtwork (const juce::File& outputDirectory)
{
    using namespace artwork;
    const juce::Colour cream = palette::cream, ink = palette::ink;

    const std::pair<const char*, std::function<juce::Image()>> pictures[] {
        { "background.png", background },
        { "bypass_button.png", [] { return captionSwitch ("BYPASS"); } },
        { "cancel_button.png", [] { return dialogButton ("CANCEL", juce::Colour (0xffd9dbd4), juce::Colour (0xff2b302c)); } },
        { "clipping.png", clipLight },
        { "delete_button.png", [] { return dialogButton ("DELETE", juce::Colour (0xffa4372b), palette::cream); } },
        { "delete_icon.png", deleteIcon },
        { "delete_user_preset_window.png", [] { return presetWindow (true); } },
        { "input_output_slider.png", ioKnobStrip },
        { "main_slider.png", mainKnobStrip },
        { "meter.png", meterStrip },
        { "modulation_button.png", [] { return captionSwitch ("MODULATION"); } },
        { "preset_dropdown.png", presetDropdown },
        { "preset_left_button.png", [=] { return arrowIcon (40, -juce::MathConstants<float>::halfPi, cream); } },
        { "preset_right_button.png", [=] { return arrowIcon (40, juce::MathConstants<float>::halfPi, cream); } },
        { "reverb_arrow_down.png", [=] { return arrowIcon (29, juce::MathConstants<float>::pi, ink); } },
        { "reverb_arrow_up.png", [=] { return arrowIcon (29, 0.0f, ink); } },
        { "save_button.png", [] { return dialogButton ("SAVE", juce::Colour (0xff58765c), palette::cream); } },
        { "save_icon.png", saveIcon },
        { "save_user_preset_window.png", [] { return presetWindow (false); } },
        { "small_slider1.png", [] { return smallKnobStrip (1); } },
        { "small_slider2.png", [] { return smallKnobStrip (2); } },
        { "small_slider3.png", [] { return smallKnobStrip (3); } },
        { "small_slider4.png", [] { return smallKnobStrip (4); } },
        { "switch.png", toggleSwitch },
    };

    if (! outputDirectory.createDirectory())
        throw std::runtime_error ("cannot create " + outputDirectory.getFullPathName().toStdString());

    juce::PNGImageFormat png;
    for (const auto& [fileName, draw] : pictures)
    {
        const auto file = outputDirectory.getChildFile (fileName);
        const auto image = draw();
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }
}
} // namespace resgen
