#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Pictures and typefaces of the face, taken from the resource table. */
namespace embedded
{
/** Decodes a small picture at full size through JUCE's image cache (the large ones and the
    film strips are FilmStrips); an unknown name gives an invalid image. */
juce::Image image (const char* resourceName);

/** The face's regular typeface at the given height. */
juce::Font regularFont (float height);
/** The face's bold typeface at the given height. (JUCE's boldened() looks a memory typeface
    up among the installed fonts and draws nothing, so bold text uses the embedded bold face.) */
juce::Font boldFont (float height);
} // namespace embedded
