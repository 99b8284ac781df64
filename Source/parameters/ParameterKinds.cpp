/*
 * Builds the plug-in's float, switch and choice parameters, and turns text typed into a host back
 * into their values. The parser readTyped strips one unit and yields a finite number or nothing;
 * switches and choices call it themselves for bare numbers, while a float goes through the reader
 * function its maker was given. Each getValueForText returns a normalised value from 0 to 1, and
 * falls back to the current value when the text means nothing, so it sets nothing itself.
 */
#include "ParameterKinds.h"

#include "state/Numbers.h"
#include "state/SafeXml.h"

#include <cmath>
#include <cstring>

namespace ParameterKinds
{
std::optional<double> readTyped (const juce::String& text, std::initializer_list<Unit> units)
{
    auto typed = text.trim().toLowerCase();
    double scale = 1.0;
    // The longest unit that ends the text: "khz" before "hz".
    const Unit* matched = nullptr;
    // With "hz", "khz" and "k" as units, "1.5 kHz" ends in both "hz" and "khz"; the longer wins
    // whatever the list's order, leaving "1.5" times 1000, so 1500.
    for (const auto& unit : units)
        if (typed.endsWith (unit.suffix) && (matched == nullptr || std::strlen (unit.suffix) > std::strlen (matched->suffix)))
            matched = &unit;
    if (matched != nullptr)
    {
        typed = typed.dropLastCharacters ((int) std::strlen (matched->suffix)).trimEnd();
        scale = matched->scale;
    }
    // A decimal comma, as many locales type it; a text with both marks is not one number.
    if (! typed.containsChar ('.'))
        typed = typed.replaceCharacter (',', '.');
    const auto number = Numbers::read (typed);
    // The product is tested, not just the number, since a large finite number can overflow once
    // scaled.
    if (! number.has_value() || ! std::isfinite (*number * scale))
        return std::nullopt;
    return *number * scale;
}

namespace
{
class TypedFloat final : public juce::AudioParameterFloat
{
public:
    // The id doubles as the displayed name, and the maximum length a host asks for is ignored.
    TypedFloat (const char* id, juce::NormalisableRange<float> valueRange, float defaultValue, std::function<juce::String (float)> toText,
                std::function<std::optional<double> (const juce::String&)> fromText)
        : AudioParameterFloat (juce::ParameterID { id, 1 }, id, valueRange, defaultValue,
                               juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                   [toText = std::move (toText)] (float shown, int) { return toText (shown); })),
          read (std::move (fromText))
    {
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto typed = read (text);
        if (! typed.has_value())
            return convertTo0to1 (get());
        // Clamped as a double before narrowing, so a huge number never reaches the float cast. In
        // a -18 to 18 range, "30dB" becomes 18 and returns 1.0.
        const auto& r = getNormalisableRange();
        return convertTo0to1 ((float) juce::jlimit ((double) r.start, (double) r.end, *typed));
    }

private:
    const std::function<std::optional<double> (const juce::String&)> read;
};

class SwitchParameter final : public juce::RangedAudioParameter
{
public:
    SwitchParameter (const char* id, bool defaultOn)
        : RangedAudioParameter (juce::ParameterID { id, 1 }, id), defaultValue (defaultOn ? 1.0f : 0.0f), value (defaultValue)
    {
    }

    float getValue() const override { return value.load(); }
    // Snaps at the midpoint: 0.49 stores 0 and 0.5 stores 1, the same threshold getText uses.
    void setValue (float newValue) override { value.store (newValue >= 0.5f ? 1.0f : 0.0f); }
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float v, int) const override { return v >= 0.5f ? "On" : "Off"; }
    float getValueForText (const juce::String& text) const override
    {
        const auto word = text.trim().toLowerCase();
        if (word == "on" || word == "yes" || word == "true")
            return 1.0f;
        if (word == "off" || word == "no" || word == "false")
            return 0.0f;
        // No units are accepted here. Typed numbers don't use setValue's midpoint: anything but
        // zero is on, so "0.3" gives 1.
        const auto number = readTyped (word, {});
        return number.has_value() ? (*number != 0.0 ? 1.0f : 0.0f) : getValue();
    }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    // Must stay declared before `value`, which is initialised from it.
    const float defaultValue;
    // Atomic because a host may set it on one thread while another reads it.
    std::atomic<float> value;
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
};

class NamedChoice final : public juce::AudioParameterChoice
{
public:
    NamedChoice (const juce::ParameterID& id, const char* parameterName, const juce::StringArray& names, int defaultIndex)
        : AudioParameterChoice (id, parameterName, names, defaultIndex)
    {
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto typed = text.trim();
        // Names are tried first, so a choice whose name is a number wins over the step of that
        // number.
        int index = choices.indexOf (typed, true);
        if (index < 0)
        {
            // Only whole steps within the list count, checked as a double before the int cast:
            // with five choices "2" is taken, while "2.5", "-1" and "5" keep the current choice.
            const auto step = readTyped (typed, {});
            if (step.has_value() && *step == std::floor (*step) && *step >= 0.0 && *step < (double) choices.size())
                index = (int) *step;
        }
        // Scales the index to the host's range: index 2 of five choices gives 0.5.
        return convertTo0to1 ((float) (index >= 0 ? index : getIndex()));
    }
};
} // namespace

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, juce::NormalisableRange<float> range, float defaultValue,
                                                      std::function<juce::String (float)> toText,
                                                      std::function<std::optional<double> (const juce::String&)> fromText)
{
    return std::make_unique<TypedFloat> (id, range, defaultValue, std::move (toText), std::move (fromText));
}

std::unique_ptr<juce::RangedAudioParameter> makeSwitch (const char* id, bool defaultOn)
{
    return std::make_unique<SwitchParameter> (id, defaultOn);
}

// Takes a whole ParameterID, so the caller picks the version hint that the other two kinds fix at
// 1.
std::unique_ptr<juce::RangedAudioParameter> makeChoice (const juce::ParameterID& id, const char* name,
                                                       const juce::StringArray& names, int defaultIndex)
{
    return std::make_unique<NamedChoice> (id, name, names, defaultIndex);
}
} // namespace ParameterKinds
