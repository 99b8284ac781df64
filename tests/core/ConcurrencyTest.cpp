// The message thread changes responses and restores host states while the audio thread
// processes, as hosts do. Run under ThreadSanitizer by scripts/tsan.sh.

#include "support/HostCallback.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST (Concurrency, ResponsesAndStatesChangeOnTheMessageThreadWhileAudioRuns)
{
    ProcessorHarness h;
    h.prepare (48000.0, 2, 256);
    h.load (0);

    // A state that selects response 9 with the reverb fully wet.
    juce::MemoryBlock state;
    {
        ProcessorHarness other;
        other.set ("Mix", 1.0f);
        other->parameters.state.setProperty (AudioPluginAudioProcessor::selected_ir, 9, nullptr);
        other->getStateInformation (state);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 }, nonFinite { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 256; ++n)
                    block.setSample (ch, n, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            if (hostCallback (*h.processor, block, midi))
                ++processed;
            if (! std::isfinite (block.getMagnitude (0, 256)))
                ++nonFinite;
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        const int before = processed;
        if (i % 3 == 2)
            h->setStateInformation (state.getData(), (int) state.getSize());
        else
            h.load ((i * 5) % (int) h->impulseResponses.size());
        // Let the audio thread through between changes, so every change lands mid-stream.
        while (processed < before + 2)
            std::this_thread::yield();
    }
    h->setStateInformation (state.getData(), (int) state.getSize());
    stop = true;
    audio.join();

    EXPECT_GT (processed.load(), 24);
    EXPECT_EQ (nonFinite.load(), 0);

    // The last restore won: its parameters and its response, and the reverb still rings.
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Mix")->load(), 1.0f);
    EXPECT_EQ ((int) h->parameters.state[AudioPluginAudioProcessor::selected_ir], 9);
    ASSERT_TRUE (h->loadedImpulseResponse.has_value());
    EXPECT_EQ (h->loadedImpulseResponse->data, h->impulseResponses[9].data);

    auto tail = h.render (48000, [] (int, int n) { return n == 0 ? 0.5f : 0.0f; }, 2, 256);
    EXPECT_GT (tail.getRMSLevel (0, 24000, 24000), 1.0e-4f);
}
} // namespace
