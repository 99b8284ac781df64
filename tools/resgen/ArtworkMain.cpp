#include "Artwork.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <iostream>

// Writes the face's pictures into the folder given as the only argument.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: driftcoil-artwork <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto start = std::chrono::steady_clock::now();
    try
    {
        resgen::writeArtwork (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << '\n';
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "artwork written in " << took.count() << " s\n";
    return 0;
}
