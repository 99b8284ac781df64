#include "Artwork.h"

#include "artwork/Kit.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <vector>

namespace resgen
{
void writeArtwork (const juce::File& outputDirectory)
{
    using namespace artwork;
    const juce::Colour cream = palette::cream, ink = palette::ink;

    // Pictures with lettering are drawn on the calling thread only (a typeface's glyph outlines are not
    // thread-safe); the pictures without lettering, most of the work, are shared with a second thread.
    struct Entry
    {
        const char* fileName;
        std::function<juce::Image()> draw;
        bool hasLettering;
    };

    const Entry pictures[] {
        { "background.png", background, true },
        { "bypass_button.png", [] { return captionSwitch ("BYPASS"); }, true },
        { "cancel_button.png", [] { return dialogButton ("CANCEL", juce::Colour (0xffd9dbd4), juce::Colour (0xff2b302c)); }, true },
        { "clipping.png", clipLight, false },
        { "delete_button.png", [] { return dialogButton ("DELETE", juce::Colour (0xffa4372b), palette::cream); }, true },
        { "delete_icon.png", deleteIcon, false },
        { "delete_user_preset_window.png", [] { return presetWindow (true); }, true },
        { "input_output_slider.png", ioKnobStrip, false },
        { "main_slider.png", mainKnobStrip, false },
        { "meter.png", meterStrip, false },
        { "modulation_button.png", [] { return captionSwitch ("MODULATION"); }, true },
        { "preset_dropdown.png", presetDropdown, false },
        { "preset_left_button.png", [=] { return arrowIcon (40, -juce::MathConstants<float>::halfPi, cream); }, false },
        { "preset_right_button.png", [=] { return arrowIcon (40, juce::MathConstants<float>::halfPi, cream); }, false },
        { "reverb_arrow_down.png", [=] { return arrowIcon (29, juce::MathConstants<float>::pi, ink); }, false },
        { "reverb_arrow_up.png", [=] { return arrowIcon (29, 0.0f, ink); }, false },
        { "save_button.png", [] { return dialogButton ("SAVE", juce::Colour (0xff58765c), palette::cream); }, true },
        { "save_icon.png", saveIcon, false },
        { "save_user_preset_window.png", [] { return presetWindow (false); }, true },
        { "small_slider1.png", [] { return smallKnobStrip (1); }, false },
        { "small_slider2.png", [] { return smallKnobStrip (2); }, false },
        { "small_slider3.png", [] { return smallKnobStrip (3); }, false },
        { "small_slider4.png", [] { return smallKnobStrip (4); }, false },
        { "switch.png", toggleSwitch, false },
    };

    if (! outputDirectory.createDirectory())
        throw std::runtime_error ("cannot create " + outputDirectory.getFullPathName().toStdString());

    const auto write = [&] (const Entry& picture)
    {
        const auto file = outputDirectory.getChildFile (picture.fileName);
        const auto image = picture.draw();
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    };

    // The knob strips first, so that neither thread is left with a big one at the end.
    std::vector<const Entry*> plain;
    for (const auto& picture : pictures)
        if (! picture.hasLettering)
            plain.push_back (&picture);
    std::stable_partition (plain.begin(), plain.end(), [] (auto* p) { return juce::String (p->fileName).contains ("slider"); });

    std::atomic<size_t> nextPlain { 0 };
    const auto drawPlain = [&]
    {
        for (auto index = nextPlain++; index < plain.size(); index = nextPlain++)
            write (*plain[index]);
    };

    auto strips = std::async (std::launch::async, drawPlain);
    for (const auto& picture : pictures)
        if (picture.hasLettering)
            write (picture);
    drawPlain();
    strips.get();
}
} // namespace resgen
