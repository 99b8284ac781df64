#pragma once

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

/** libFuzzer's entry point, defined by each target. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** What every fuzz target needs once per process: JUCE running, a home folder of its own
    (processors create their user preset folder), and one prepared processor reused for
    every input, as a host would keep one instance alive through many restores. */
namespace FuzzSupport
{
inline AudioPluginAudioProcessor& processor()
{
    static AudioPluginAudioProcessor* instance = []
    {
        static char homeTemplate[] = "/tmp/driftcoil-fuzz-home-XXXXXX";
        if (const char* home = mkdtemp (homeTemplate))
        {
            setenv ("HOME", home, 1);
            std::atexit ([] { juce::File (homeTemplate).deleteRecursively(); });
        }
        unsetenv ("XDG_CONFIG_HOME");

        // Never shut down: the run ends with exit(), after which JUCE's singletons must not be torn down.
        static const auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceRuntime);
        auto* p = new AudioPluginAudioProcessor();
        p->setPlayConfigDetails (2, 2, 44100.0, 64);
        p->prepareToPlay (44100.0, 64);
        return p;
    }();
    return *instance;
}

/** One short block through the processor; stops the run if anything comes out non-finite. */
inline void processOneBlock (AudioPluginAudioProcessor& p)
{
    juce::AudioBuffer<float> block (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 64; ++n)
            block.setSample (ch, n, n == 0 ? 0.5f : 0.0f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        if (! std::isfinite (block.getMagnitude (ch, 0, 64)))
            std::abort();
}

/** The saved state must always read back as a parameter state. */
inline void checkSavedState (AudioPluginAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || ! xml->hasTagName ("op"))
        std::abort();
}
} // namespace FuzzSupport
