// The message thread changes responses and restores host states while the audio thread
// processes, as hosts do. Run under ThreadSanitizer by scripts/tsan.sh.

#include "support/HostCallback.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

/** Records the values a processor tells its host about from the message thread. */
struct ToldHost final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index == watched && juce::MessageManager::getInstance()->isThisTheMessageThread())
            told.push_back (value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int watched = -1;
    std::vector<float> told;
};

// A host automating "Response" every block while the message thread records each choice: the
// last value the host set is where the parameter, "SelectedIR" and the sound end, and the
// plug-in never sends the host a value of its own (an older one read back would undo the host's).
TEST (Concurrency, ResponseAutomationEveryBlockEndsOnTheHostsLastValue)
{
    ProcessorHarness h;
    h.prepare (48000.0, 2, 64);
    auto* response = h->parameters.getParameter ("Response");
    ToldHost listener;
    listener.watched = response->getParameterIndex();
    h->addListener (&listener);

    // A host thread moves the parameter as fast as it can (as a host's automation or control
    // surface may, from any thread) while the audio thread plays and the message thread records
    // each choice the loader reports.
    constexpr int points = 400000;
    constexpr int last = 33;
    std::atomic<bool> automating { true };
    std::thread host ([&]
    {
        juce::Random random (11);
        for (int i = 0; i < points; ++i)
            response->setValueNotifyingHost (response->convertTo0to1 ((float) (i == points - 1 ? last : random.nextInt (38))));
        automating = false;
    });
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        juce::Random random (13);
        while (automating)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 64; ++n)
                    block.setSample (ch, n, 0.1f * (random.nextFloat() * 2.0f - 1.0f));
            hostCallback (*h.processor, block, midi);
        }
    });
    while (automating)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    host.join();
    audio.join();

    // Let the last choice be recorded, which waits for the loader to finish the response it
    // was preparing (seconds under the sanitizers), then played.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (juce::Time::getMillisecondCounter() < deadline
           && (h->requestedResponse() != last || (int) h->parameters.state[AudioPluginAudioProcessor::selected_ir] != last))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    h.render (4800, [] (int, int) { return 0.0f; }, 2, 64);

    EXPECT_EQ (listener.told, std::vector<float>());
    EXPECT_EQ (juce::roundToInt (response->convertFrom0to1 (response->getValue())), last);
    EXPECT_EQ ((int) h->parameters.state[AudioPluginAudioProcessor::selected_ir], last);
    EXPECT_EQ (h->requestedResponse(), last);
    ASSERT_TRUE (h->loadedImpulseResponse.has_value());
    EXPECT_EQ (h->loadedImpulseResponse->data, h->impulseResponses[last].data);
    h->removeListener (&listener);
}
} // namespace
