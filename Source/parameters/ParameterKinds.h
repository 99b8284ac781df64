#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

/** The kinds of parameter the plug-in offers hosts, each reading back the texts it shows.
    Hosts' text entry (generic views, typed values) goes through getValueForText: whatever a
    parameter shows must parse to a value that shows the same, and a text that names no value
    leaves the parameter where it is. */
namespace ParameterKinds
{
/** Reads a typed number in the shown text's terms: surrounding spaces, any case, a decimal comma
    and one of `units` after it (with or without a space) are allowed, nothing else. Each unit
    is lower case; a unit with a `scale` multiplies the number ("khz" 1000). */
struct Unit
{
    const char* suffix;
    double scale = 1.0;
};
std::optional<double> readTyped (const juce::String& text, std::initializer_list<Unit> units);

/** A continuous parameter whose shown text is `toText` (in the parameter's own units) and
    whose typed text `fromText` reads back into them; a text it cannot read keeps the value. */
std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, juce::NormalisableRange<float> range, float defaultValue,
                                                      std::function<juce::String (float)> toText,
                                                      std::function<std::optional<double> (const juce::String&)> fromText);

/** An on/off parameter whose value is exactly 0 or 1 whatever a host sets, so what hosts read
    back (and save, and compare after a restore) is what the switch does. */
std::unique_ptr<juce::RangedAudioParameter> makeSwitch (const char* id, bool defaultOn);

/** A choice among `names`, shown by name; typed texts name a choice in any case, or give its
    step number (0 for the first). */
std::unique_ptr<juce::RangedAudioParameter> makeChoice (const juce::ParameterID& id, const char* name,
                                                       const juce::StringArray& names, int defaultIndex);
} // namespace ParameterKinds
