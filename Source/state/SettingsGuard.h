#pragma once

#include <juce_core/juce_core.h>

/** Keeps juce::PropertiesFile from reading a settings file it cannot read safely. */
namespace SettingsGuard
{
/** Why juce::PropertiesFile must not read this settings file, or an empty string if it may.
    PropertiesFile reads binary, compressed binary or XML whatever it was told to write, parses
    the XML recursively and unpacks without a limit; later, any value may be parsed as XML
    (getXmlValue). So: a regular file within the size limit, unpacking within it, as XML accepted
    by check(), and every value holding a '<' accepted by check() too. Loading also writes each
    value held as XML back out on one line, which JUCE's writer cannot do for an element that
    follows text, so such a value is refused as well. Nothing there, or a folder (which
    PropertiesFile neither reads nor writes), is fine. */
juce::String settingsFileProblem (const juce::File& file);

/** The file to open a juce::PropertiesFile on. A settings file settingsFileProblem() refuses is
    renamed to "<name>.unreadable" (replacing an older one) so the program starts with its
    defaults and the user can still recover it; stderr says so. If it cannot be moved, an invalid
    File: settings then live in memory only, and the refused file stays untouched. */
juce::File guardSettingsFile (const juce::File& file);
} // namespace SettingsGuard
