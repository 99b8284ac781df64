#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Reads and writes the processor's own state blob through a hosted VST3 instance.
    JUCE's VST3 host wraps the component state in an XML document and the plug-in
    wrapper appends a private trailer; these helpers see through both. */
namespace HostedState
{
/** The processor's own state (XML in JUCE's binary wrapping), or nothing. */
std::optional<juce::MemoryBlock> read (juce::AudioPluginInstance& instance);

/** Hands the processor a state blob, as a host restoring a project would. */
void write (juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorState);

/** Hands the processor a state if it takes it, as it decides: its own guarded parse, and the
    tag of the state it holds; false (and nothing written) for a state it would ignore. */
bool restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorState);

/** Turns a preset file (plain XML) or a saved state blob into a processor state blob; on failure
    `whyNot` says why in a few words (too large, nested too deeply, not a state, not a regular
    file). Only a regular file is read: a device or FIFO is refused without being opened. */
std::optional<juce::MemoryBlock> fromFile (const juce::File& file, juce::String& whyNot);
} // namespace HostedState
