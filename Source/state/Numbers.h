#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Numbers from outside (states, presets, typed values). */
namespace Numbers
{
/** Reads text that is one finite decimal number and nothing else ("0.5", " -2e3 ", "+7"), or
    nothing. JUCE's own reader overflows an int on a long exponent ("1e8000000000"), so numbers
    from outside are read here. */
std::optional<double> read (const juce::String& text);
} // namespace Numbers
