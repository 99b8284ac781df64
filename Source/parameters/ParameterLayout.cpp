// The processor's parameters: their ranges, defaults, and the texts hosts show and type back.

#include "PluginProcessor.h"

#include "state/KnownState.h"
#include "ParameterKinds.h"
#include "ResourceTable.h"

namespace
{
using Range = juce::NormalisableRange<float>;

/** Skew that puts 1000 Hz at mid-travel of a 20 Hz – 20 kHz control. */
constexpr float frequencySkew = 0.229904994f;

juce::String withDecimals (float value, const char* unit) { return juce::String (value, 2) + unit; }
/** Whole numbers are cut, not rounded (19999.9 Hz is not yet 20000), except for what a float
    round trip takes off: a stored 4500 Hz comes back as 4499.996 and must still read 4500. The
    round trip costs under 0.004 Hz and 0.00001 %, far less than this allowance. */
juce::String wholeNumber (double value, const char* unit)
{
    constexpr double roundTripAllowance = 0.01;
    return juce::String ((int) (value + roundTripAllowance)) + unit;
}

/** A value shown as a percentage of something else: with its "%" ("33%", " 33 % ", "12,5%") it
    is read as shown, through `fromShown`; a bare number is the value in its own units, as
    states, automation and the renderer give it ("0.33", "0,33"). */
std::function<std::optional<double> (const juce::String&)> typedPercent (double (*fromShown) (double))
{
    return [fromShown] (const juce::String& text) -> std::optional<double>
    {
        if (! text.trim().endsWithChar ('%'))
            return ParameterKinds::readTyped (text, {});
        const auto percent = ParameterKinds::readTyped (text, { { "%" } });
        return percent.has_value() ? std::optional<double> (fromShown (*percent * 0.01)) : std::nullopt;
    };
}

/** A frequency as shown ("1000Hz", "1 kHz", "1.5k") or as a bare number; "Off" is `offValue`.
    Shown with its unit, `offValue` itself is `shownAtOff`: the highpass shows its lowest
    frequencies as "20Hz" and only exactly 20 as "Off", so a typed "20Hz" lands just above. */
std::function<std::optional<double> (const juce::String&)> typedFrequency (float offValue, double shownAtOff)
{
    return [offValue, shownAtOff] (const juce::String& text) -> std::optional<double>
    {
        const auto typed = text.trim().toLowerCase();
        if (typed == "off")
            return offValue;
        const auto hertz = ParameterKinds::readTyped (typed, { { "hz" }, { "khz", 1000.0 }, { "k", 1000.0 } });
        const bool withUnit = typed.endsWith ("hz") || typed.endsWith ("k");
        return hertz.has_value() && withUnit && *hertz == (double) offValue ? std::optional<double> (shownAtOff) : hertz;
    };
}
} // namespace

juce::StringArray AudioPluginAudioProcessor::responseNames()
{
    juce::StringArray names;
    for (const int entry : ResourceTable::responseEntries())
        names.add (juce::String (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[entry])).dropLastCharacters (4));
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    using ParameterKinds::makeFloat, ParameterKinds::makeSwitch;
    auto decibels = [] (float v) { return withDecimals (v, "dB"); };
    auto typedDecibels = [] (const juce::String& text) { return ParameterKinds::readTyped (text, { { "db" } }); };
    layout.add (makeSwitch ("Bypass", false));
    layout.add (makeFloat ("Input Gain", Range (-18.0f, 18.0f, 0.0f, 1.0f), 0.0f, decibels, typedDecibels));
    layout.add (makeFloat ("Output Gain", Range (-18.0f, 18.0f, 0.0f, 1.0f), 0.0f, decibels, typedDecibels));
    layout.add (makeFloat ("Decay", Range (0.0f, 1.0f, 0.0f, 1.0f), 1.0f,
                           [] (float v) { return wholeNumber ((1.0f - v) * 100.0f, "%"); },
                           typedPercent ([] (double shown) { return 1.0 - shown; })));
    layout.add (makeFloat ("Mix", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.33f,
                           [] (float v) { return wholeNumber (v * 100.0f, "%"); },
                           typedPercent ([] (double shown) { return shown; })));
    layout.add (makeFloat ("Pre Delay", Range (0.0f, maxPreDelayMs, 0.0f, 0.2f), 0.0f,
                           [] (float v) { return withDecimals (v, "ms"); },
                           [] (const juce::String& text) { return ParameterKinds::readTyped (text, { { "ms" } }); }));
    layout.add (makeFloat ("Lowpass", Range (20.0f, 20000.0f, 0.0f, frequencySkew), 20000.0f,
                           [] (float v) { return v == 20000.0f ? juce::String ("Off") : wholeNumber (v, "Hz"); },
                           typedFrequency (20000.0f, 20000.0)));
    layout.add (makeFloat ("Highpass", Range (20.0f, 20000.0f, 0.0f, frequencySkew), 20.0f,
                           [] (float v) { return v == 20.0f ? juce::String ("Off") : wholeNumber (v, "Hz"); },
                           typedFrequency (20.0f, 20.01)));
    layout.add (makeSwitch ("Modulate", true));
    layout.add (makeSwitch ("HiFi", false));
    layout.add (makeFloat ("Drive", Range (1.0f, 50.0f, 0.0f, 1.0f), 1.0f,
                           [] (float v) { return wholeNumber ((v - 1.0f) * 2.0408163265306123, "%"); },
                           typedPercent ([] (double shown) { return 1.0 + shown * 49.0; })));
    // After the eleven, so their host indexes stay; added in the plug-in's second version.
    layout.add (ParameterKinds::makeChoice (juce::ParameterID { StateKeys::responseParameterId, 2 }, "Response",
                                            responseNames(), defaultImpulseResponse));
    return layout;
}
