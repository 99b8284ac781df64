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

/** Writes a state and reads it back; false when the plug-in did not take it (it ignores a
    state it refuses, so only what it holds afterwards shows). */
bool restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorState);

/** Turns a preset file (plain XML) or a saved state blob into a processor state blob; on failure
    `whyNot` says why in a few words (too large, nested too deeply, not a state, not a regular
    file). Only a regular file is read: a device or FIFO is refused without being opened. */
std::optional<juce::MemoryBlock> fromFile (const juce::File& file, juce::String& whyNot);
} // namespace HostedState
