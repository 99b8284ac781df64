#pragma once
#include <juce_graphics/juce_graphics.h>
namespace resgen { void writeArtwork (const juce::File& outputDirectory); }  // writes the 24 PNGs of the image table
