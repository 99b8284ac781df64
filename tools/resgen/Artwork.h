#pragma once

#include <juce_graphics/juce_graphics.h>

namespace resgen
{
/** Draws the editor's pictures and film strips and writes them as PNG files. */
void writeArtwork (const juce::File& outputDirectory);
} // namespace resgen
