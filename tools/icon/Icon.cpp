// Writes the application icon: the first frame (the knob at rest) of the face's main knob film
// strip, scaled to a square PNG. Usage: driftcoil-icon <main_slider.png> <size> <output.png>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: driftcoil-icon <main_slider.png> <size> <output.png>\n";
        return 2;
    }
    const auto strip = juce::ImageFileFormat::loadFrom (juce::File (argv[1]));
    const int size = juce::String (argv[2]).getIntValue();
    if (! strip.isValid() || strip.getWidth() > strip.getHeight() || size < 16 || size > 1024)
    {
        std::cerr << "driftcoil-icon: cannot make a " << argv[2] << " px icon from " << argv[1] << "\n";
        return 1;
    }

    const auto frame = strip.getClippedImage ({ strip.getWidth(), strip.getWidth() });
    juce::Image icon (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (icon);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (frame, icon.getBounds().toFloat());
    }

    const juce::File output (argv[3]);
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (icon, stream))
    {
        std::cerr << "driftcoil-icon: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
