// Writes every embedded resource of the plug-in (pictures, fonts, impulse responses)
// into one directory, from which the resource table is compiled.
//
// usage: driftcoil-resgen <output directory> <regular font .ttf> <bold font .ttf>

#include "Artwork.h"
#include <juce_events/juce_events.h>
#include "Fonts.h"
#include "ImpulseResponses.h"

#include <cstdio>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <output directory> <regular font> <bold font>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceForGraphics;   // fonts and images need JUCE running
    const auto outputDirectory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! outputDirectory.createDirectory())
        return 1;

    const auto fontsOk = resgen::writeFonts (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                                             juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]),
                                             outputDirectory);
    if (! fontsOk)
    {
        std::fprintf (stderr, "could not write the fonts\n");
        return 1;
    }

    // the responses take the longest: start them first, draw the pictures meanwhile
    bool responsesOk = false;
    std::thread responses ([&] { responsesOk = resgen::writeImpulseResponses (outputDirectory, 2); });
    resgen::writeArtwork (outputDirectory);
    responses.join();
    return responsesOk ? 0 : 1;
}
