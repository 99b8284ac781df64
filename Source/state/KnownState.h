#pragma once

#include "PresetManager.h"
#include "Numbers.h"
#include "SafeXml.h"
#include "StateKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

/** What a state tree ("op") may hold when it is installed, from a host or a preset file:
    exactly what the plug-in writes. Anything else would be saved again with every state and
    preset: an unknown attribute full of '>' grows fourfold when escaped (past the size a state
    may have to be read back), and thousands of them make every later save slow, as the
    framework looks each property up in a list. */
namespace KnownState
{
/** Longest preset name kept, in UTF-8 bytes: the longest a preset's file can carry (a longer one
    names no preset); escaped, even that many quotes stay under 1.5 KB. */
constexpr int maxPresetNameBytes = Utilities::PresetManager::maxNameBytes;


/** Longest file name and path kept for a player's response, in UTF-8 bytes (both only shown). */
constexpr int maxFileNameBytes = 1024, maxFilePathBytes = 4096;

/** The first "ResponseFile" child of `state`, reduced to what the plug-in writes: its name and
    path (emptied when over the limits above), whether it plays (as 0 or 1), and its audio as
    JUCE writes it ("base64:audio"), left for the tree to decode and the document to check. */
inline std::unique_ptr<juce::XmlElement> knownResponseFile (const juce::XmlElement& state)
{
    const auto* file = state.getChildByName (StateKeys::responseFile);
    if (file == nullptr)
        return nullptr;
    auto kept = std::make_unique<juce::XmlElement> (StateKeys::responseFile);
    const auto text = [&] (const juce::Identifier& key, int maxBytes)
    {
        const auto value = file->getStringAttribute (key);
        return value.getNumBytesAsUTF8() > (size_t) maxBytes ? juce::String() : value;
    };
    kept->setAttribute (StateKeys::fileName, text (StateKeys::fileName, maxFileNameBytes));
    kept->setAttribute (StateKeys::filePath, text (StateKeys::filePath, maxFilePathBytes));
    kept->setAttribute (StateKeys::filePlays, file->getStringAttribute (StateKeys::filePlays).trim() == "1" ? 1 : 0);
    if (file->hasAttribute (StateKeys::fileAudioAttribute))
        kept->setAttribute (StateKeys::fileAudioAttribute, file->getStringAttribute (StateKeys::fileAudioAttribute));
    return kept;
}

/** Number of responses the "Response" parameter can name. */
inline int responseCount (const juce::AudioProcessorValueTreeState& parameters)
{
    const auto* response = parameters.getParameter (StateKeys::responseParameterId);
    return response != nullptr ? response->getNumSteps() : 0;
}

/** The index `text` names exactly ("5", "05", " 5 "), if it lies below `count`. Anything else
    names none: a fraction ("7.9"), trailing text ("12abc"), another base ("0x10"), or a number
    past an int, which JUCE's own reader would wrap ("4294967301" would name 5). */
inline std::optional<int> readIndex (const juce::String& text, int count)
{
    const auto number = Numbers::read (text);
    if (! number.has_value() || *number != std::floor (*number) || *number < 0.0 || *number >= (double) count)
        return std::nullopt;
    return (int) *number;
}

/** Strips state down to what the plug-in writes, in place: on the root, "SelectedIR" (as a
    whole number naming a response of the bank, which is how it is read) and "presetName" (emptied when over
    maxPresetNameBytes); as children, the first PARAM of each parameter's ID, holding only "id"
    and a finite "value" (as a number, which is how it is read). Linear in the size of state. */
inline void keepOnlyKnown (juce::XmlElement& state, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto& responseKey = StateKeys::selectedIr;
    const auto& nameKey = Utilities::PresetManager::presetNameIdentifier;

    // A response the bank does not have names none: the one playing stays.
    const auto response = readIndex (state.getStringAttribute (responseKey), responseCount (parameters));
    const bool hasName = state.hasAttribute (nameKey.toString());
    auto name = state.getStringAttribute (nameKey);
    if (name.getNumBytesAsUTF8() > (size_t) maxPresetNameBytes)
        name = {};

    auto responseFile = knownResponseFile (state);
    std::vector<std::unique_ptr<juce::XmlElement>> kept;
    for (auto* child : state.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (child->getTagName() != "PARAM" || parameters.getParameter (id) == nullptr
            || std::any_of (kept.begin(), kept.end(), [&] (const auto& k) { return k->getStringAttribute ("id") == id; }))
            continue;

        auto parameter = std::make_unique<juce::XmlElement> ("PARAM");
        parameter->setAttribute ("id", id);
        if (child->hasAttribute ("value"))
        {
            const auto value = Numbers::read (child->getStringAttribute ("value"));
            if (! value.has_value())
                continue;
            parameter->setAttribute ("value", *value);
        }
        kept.push_back (std::move (parameter));
    }

    state.removeAllAttributes();
    state.deleteAllChildElements();
    if (response.has_value())
        state.setAttribute (responseKey, *response);
    if (hasName)
        state.setAttribute (nameKey, name);
    for (auto& parameter : kept)
        state.addChildElement (parameter.release());
    if (responseFile != nullptr)
        state.addChildElement (responseFile.release());
}

/** Makes the response an incoming document names explicit in its "SelectedIR": the document's
    own where it has one (one that names no response of the bank keeps the one playing); else
    its "Response" parameter, which is all a state saved before any response was chosen holds (a
    host's undo or A/B restores such states); else the one `current` names, so states and presets
    from before the parameter keep the response that plays. */
inline void nameResponse (juce::XmlElement& incoming, const juce::ValueTree& current, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto key = StateKeys::selectedIr.toString();
    const int count = responseCount (parameters);
    std::optional<int> named;
    if (incoming.hasAttribute (key))
    {
        named = readIndex (incoming.getStringAttribute (key), count);
    }
    else
    {
        for (auto* parameter : incoming.getChildWithTagNameIterator ("PARAM"))
            if (parameter->getStringAttribute ("id") == StateKeys::responseParameterId)
            {
                named = readIndex (parameter->getStringAttribute ("value"), count);
                break;
            }
    }

    if (named.has_value())
        incoming.setAttribute (key, *named);
    else if (current.hasProperty (StateKeys::selectedIr))
        incoming.setAttribute (key, current[StateKeys::selectedIr].toString());
    else
        incoming.removeAttribute (key);
}

/** Makes the tree's "Response" parameter name the response its "SelectedIR" names, which stays
    the stored truth (states and presets from before the parameter have only that); without
    one, the parameter keeps its current value. Both then agree whatever the tree held. */
inline void matchResponseParameter (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto* response = parameters.getParameter (StateKeys::responseParameterId);
    if (response == nullptr || ! state.isValid())
        return;
    const auto& responseKey = StateKeys::selectedIr;
    const float index = state.hasProperty (responseKey) ? (float) (int) state[responseKey]
                                                        : response->convertFrom0to1 (response->getValue());
    auto child = state.getChildWithProperty ("id", StateKeys::responseParameterId);
    if (! child.isValid())
    {
        child = juce::ValueTree ("PARAM");
        child.setProperty ("id", StateKeys::responseParameterId, nullptr);
        state.appendChild (child, nullptr);
    }
    child.setProperty ("value", index, nullptr);
}
/** A state or preset document as it may be installed by replaceState(), or an invalid tree if it
    is not a parameter state: only an "op" element, spelt exactly so (the framework's tag test
    ignores case, and a tree of another type would replace the state), stripped to what the
    plug-in writes, naming its response as nameResponse() says and with "Response" agreeing. */
inline juce::ValueTree incomingState (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters)
{
    if (document.getTagName() != parameters.state.getType().toString())
        return {};
    SafeXml::dropNonFiniteParameterValues (document);
    nameResponse (document, parameters.state, parameters);
    // Before the tree is built: building it from thousands of unknown attributes is itself
    // quadratic, and whatever it holds would be saved again with every state.
    keepOnlyKnown (document, parameters);
    auto tree = juce::ValueTree::fromXml (document);
    matchResponseParameter (tree, parameters);
    return tree;
}
} // namespace KnownState
