#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** A state document (the parameter tree "op" with "SelectedIR" and "presetName") from bytes to
    the tree the parameters take, and back: the one way in for a host's restore, a preset file,
    a shipped preset and the renderer's state, and the one way out for a host's save. On the way
    in it is guarded before parsing (size, nesting, encoding), stripped to what the plug-in
    writes, and made to name its response; on the way out it is checked as it will be read. */
namespace Document
{
/** A host state (XML in JUCE's binary wrapping) as the tree to install, or an invalid tree. */
juce::ValueTree fromHostState (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters);
/** A preset document already parsed through the guard, as the tree to install, or an invalid tree. */
juce::ValueTree fromXml (std::unique_ptr<juce::XmlElement> document, const juce::AudioProcessorValueTreeState& parameters);
/** The current state as a host stores it, under `presetName`; `pendingResponse` is a response
    chosen a moment ago that the tree does not record yet. */
void toHostState (juce::AudioProcessorValueTreeState& parameters, const juce::String& presetName,
                  std::optional<int> pendingResponse, juce::MemoryBlock& destination);
} // namespace Document
