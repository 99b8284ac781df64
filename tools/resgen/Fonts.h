#pragma once

#include <juce_core/juce_core.h>

namespace resgen
{
/** Family name of the embedded typefaces. A name of their own keeps them apart from any
    installed font (JUCE shares glyph caches between fonts of equal family and style), and
    the font licence reserves the original names for unmodified versions. */
constexpr const char* embeddedFontFamily = "Driftcoil Sans";

/** Copies a TrueType font, renaming its family, full, unique and PostScript names to the
    embedded family with the given style ("Regular" or "Bold"), with valid checksums. */
bool writeRenamedFont (const juce::File& source, const juce::String& style, const juce::File& destination);

/** Writes helvetica-webfont.ttf and helvetica_bold.ttf from the regular and bold source fonts. */
bool writeFonts (const juce::File& regularSource, const juce::File& boldSource, const juce::File& outputDirectory);
} // namespace resgen
