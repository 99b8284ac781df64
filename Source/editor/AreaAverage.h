#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture reduced to width x height by area averaging: each new pixel is the mean of the
    source pixels it covers, parts of pixels counted by the part covered. Fine detail (thin
    strokes, small captions) fades evenly instead of breaking up as point or bilinear sampling
    does at large reductions. Colours are averaged premultiplied, so transparent edges get no
    dark fringe. An enlargement in either direction falls back to JUCE's high-quality resampling;
    an invalid picture or an empty size gives an invalid image. A reduction is a software image. */
juce::Image areaAveraged (const juce::Image& source, int width, int height);
