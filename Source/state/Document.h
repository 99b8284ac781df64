#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

#include "SafeXml.h"

/** A state document (the parameter tree "op" with "SelectedIR" and "presetName") from bytes to
    the tree the parameters take, and back: the one way in for a host's restore, a preset file,
    a shipped preset and the renderer's state, and the one way out for a host's save. On the way
    in it is guarded before parsing (size, nesting, encoding), stripped to what the plug-in
    writes, and made to name its response; on the way out it is checked as it will be read. */
namespace Document
{
/** Largest host state the plug-in writes or takes: a document of SafeXml's limit in JUCE's
    binary wrapping, then a player's response with its 8-byte header. */
constexpr std::size_t maxHostStateBytes = (std::size_t) SafeXml::maxDocumentBytes + 8 + 8 + ((std::size_t) 32 << 20);

/** A host state (XML in JUCE's binary wrapping, then perhaps a player's response) as the tree
    to install, or an invalid tree. */
juce::ValueTree fromHostState (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters);
/** A preset document already parsed through the guard, as the tree to install, or an invalid tree.
    `audio`, if given, is the player's response that came beside the XML (a host state's). A
    response whose audio is missing or not playable is dropped: "SelectedIR" plays. */
juce::ValueTree fromXml (std::unique_ptr<juce::XmlElement> document, const juce::AudioProcessorValueTreeState& parameters,
                         const juce::MemoryBlock* audio = nullptr);
/** The current state as a host stores it, under `presetName`; `pendingResponse` is a response
    chosen a moment ago that the tree does not record yet. */
void toHostState (juce::AudioProcessorValueTreeState& parameters, const juce::String& presetName,
                  std::optional<int> pendingResponse, juce::MemoryBlock& destination);

/** Bytes of a host state that hold its XML in JUCE's wrapping; any after them carry a player's response. */
int xmlPartBytes (const void* data, int sizeInBytes);
/** A host state with its XML changed by `edit` and the rest kept as it was; nothing if the XML
    does not read. For a host that can only exchange states (the renderer). */
std::optional<juce::MemoryBlock> editHostState (const juce::MemoryBlock& state, const std::function<void (juce::XmlElement&)>& edit,
                                                const juce::MemoryBlock* newAudio = nullptr);
} // namespace Document
