// The audio thread never allocates, frees or locks inside processBlock: proven by watching
// it (RealtimeProbe) through the cases that could make it, rather than assumed.

#include "RealtimeProbe.h"
#include "support/HostCallback.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace
{
constexpr int blockSizes[] = { 0, 1, 7, 64, 512, 4096, 8192 };

/** What goes into one block: music-like noise, a cleared buffer, written zeros, or a burst
    of NaN, infinities and huge values. */
void fillInput (juce::AudioBuffer<float>& block, int blockIndex, juce::Random& random)
{
    switch (blockIndex % 5)
    {
        case 1: block.clear(); return; // flagged as cleared
        case 4:
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.0f, block.getNumSamples());
            return;
        default: break;
    }

    const float bursts[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f };
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int n = 0; n < block.getNumSamples(); ++n)
            block.setSample (ch, n, blockIndex % 5 == 2 && n % 3 == 0 ? bursts[(n / 3) % 5]
                                                                      : 0.5f * (random.nextFloat() * 2.0f - 1.0f));
}

struct Scenario
{
    const char* what;
    double rate;
    int channels;
    /** The block size the host announced in prepareToPlay; blocks of every size follow anyway. */
    int preparedBlockSize;
    /** Responses loaded and host states restored on the message thread while audio runs. */
    bool changesWhilePlaying;
};

struct Outcome
{
    RealtimeProbe::Counts counts;
    std::string firstOffence;
    int processedBlocks = 0;
    int changesDuringAudio = 0;
    bool finite = true;
};

Outcome run (const Scenario& scenario)
{
    ProcessorHarness h;
    h.prepare (scenario.rate, scenario.channels, scenario.preparedBlockSize);
    h.load (3);

    juce::MemoryBlock otherState;
    {
        ProcessorHarness other;
        other.set ("Mix", 0.9f);
        other->parameters.state.setProperty (AudioPluginAudioProcessor::selected_ir, 17, nullptr);
        other->getStateInformation (otherState);
    }

    RealtimeProbe::reset();
    Outcome outcome;
    std::atomic<bool> audioRunning { true };
    std::atomic<int> blocksDone { 0 }, changesDone { 0 };
    constexpr int changesWanted = 6;

    std::thread audio ([&]
    {
        juce::Random random (42);
        juce::AudioBuffer<float> storage (scenario.channels, 8192);
        juce::MidiBuffer midi;
        auto parameters = h->getParameters();
        const int minimumBlocks = 3 * (int) std::size (blockSizes);

        for (int i = 0; i < minimumBlocks || (scenario.changesWhilePlaying && changesDone < changesWanted); ++i)
        {
            // Host automation of every parameter, delivered on the audio thread between blocks.
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (random.nextFloat());

            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), scenario.channels,
                                            blockSizes[(size_t) i % std::size (blockSizes)]);
            fillInput (block, i, random);

            if (hostCallback (*h.processor, block, midi, [] (auto&& process)
                              {
                                  const RealtimeProbe::ScopedWatch watch;
                                  process();
                              }))
                ++outcome.processedBlocks;

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                if (! std::isfinite (block.getMagnitude (ch, 0, block.getNumSamples())))
                    outcome.finite = false;
            ++blocksDone;
        }
        audioRunning = false;
    });

    // The message thread meanwhile: new responses and restored states, with the audio running.
    while (audioRunning)
    {
        if (! scenario.changesWhilePlaying || blocksDone == 0 || changesDone == changesWanted)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            continue;
        }
        const int change = changesDone;
        if (change % 2 == 0)
            h.load ((change * 7) % (int) h->impulseResponses.size());
        else
            h->setStateInformation (otherState.getData(), (int) otherState.getSize());
        ++changesDone;
    }
    audio.join();
    outcome.changesDuringAudio = changesDone;

    outcome.counts = RealtimeProbe::counts();
    outcome.firstOffence = RealtimeProbe::firstOffence();
    return outcome;
}

TEST (RealtimeSafety, TheProbeSeesAllocationsReleasesAndLocks)
{
    // Without this the test below could pass with the probe not wired in.
    EXPECT_TRUE (RealtimeProbe::isActive());
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    const Scenario scenarios[] = {
        { "22.05 kHz", 22050.0, 2, 512, false },
        { "32 kHz", 32000.0, 2, 512, false },
        { "44.1 kHz", 44100.0, 2, 512, false },
        { "48 kHz, prepared for 8192", 48000.0, 2, 8192, false },
        { "88.2 kHz", 88200.0, 2, 512, false },
        { "96 kHz", 96000.0, 2, 512, false },
        { "176.4 kHz", 176400.0, 2, 512, false },
        { "192 kHz", 192000.0, 2, 512, false },
        { "48 kHz mono", 48000.0, 1, 256, false },
        { "22.05 kHz, responses and states change", 22050.0, 2, 512, true },
        { "44.1 kHz, responses and states change", 44100.0, 2, 64, true },
        { "192 kHz, responses and states change", 192000.0, 2, 4096, true },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.what);
        const auto outcome = run (scenario);
        EXPECT_EQ (outcome.counts.allocations, 0u);
        EXPECT_EQ (outcome.counts.releases, 0u);
        EXPECT_EQ (outcome.counts.locks, 0u);
        EXPECT_TRUE (outcome.firstOffence.empty()) << "first offending call:\n" << outcome.firstOffence;
        EXPECT_TRUE (outcome.finite);
        EXPECT_GT (outcome.processedBlocks, 0);
        if (scenario.changesWhilePlaying)
        {
            EXPECT_EQ (outcome.changesDuringAudio, 6);
        }
    }
}

/* Hosts deliver automation of the response on the audio thread: the processor hears it there
   without posting a message (which locks and allocates), and the state still records it. */
TEST (RealtimeSafety, ResponseAutomationOnTheAudioThreadNeitherAllocatesNorLocks)
{
    ProcessorHarness h;
    h.prepare (48000.0, 2, 512);

    // What a host's automation does before the processor's listener hears it.
    auto* response = h->parameters.getParameter ("Response");
    response->setValue (response->convertTo0to1 (7.0f));
    const juce::String id ("Response");

    RealtimeProbe::reset();
    std::thread audio ([&]
    {
        const RealtimeProbe::ScopedWatch watch;
        h->parameterChanged (id, 7.0f);
    });
    audio.join();
    EXPECT_EQ (RealtimeProbe::counts().total(), 0u) << RealtimeProbe::firstOffence();

    for (int i = 0; i < 200 && (int) h->parameters.state[AudioPluginAudioProcessor::selected_ir] != 7; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ ((int) h->parameters.state[AudioPluginAudioProcessor::selected_ir], 7);
}
} // namespace
