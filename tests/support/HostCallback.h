#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One audio callback as JUCE's plug-in wrappers make it: under the processor's callback
    lock, and silence instead of processing while processing is suspended (a response
    being installed). `around` receives the processBlock call to make, so a test can watch
    exactly that call. Returns false when the block was skipped. */
template <typename Around>
bool hostCallback (juce::AudioProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi,
                   Around&& around)
{
    const juce::ScopedLock lock (processor.getCallbackLock());
    if (processor.isSuspended())
    {
        block.clear();
        return false;
    }
    around ([&] { processor.processBlock (block, midi); });
    return true;
}

inline bool hostCallback (juce::AudioProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    return hostCallback (processor, block, midi, [] (auto&& process) { process(); });
}
