// The tail engines' work spread over the host calls must not change a single sample.

#include "support/Noise.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
/** Renders the same noise through a processor, with Decay changed part-way if asked. Steady
    noise, so every input block the engines pair with a rewritten partition is heard. */
juce::AudioBuffer<float> render (bool spread, double rate, int blockSize, bool modulate, float laterDecay,
                                  bool rebuildEverything = false)
{
    ProcessorHarness h;
    h->spreadTailWork = spread;
    h.set ("Mix", 1.0f);
    h.set ("Modulate", modulate ? 1.0f : 0.0f);
    h.prepare (rate, 2, blockSize);
    h.load (3);
    if (spread)
    {
        EXPECT_GT (h->liveEngines().tailLeft.getLookahead(), 0u);
    }

    const int length = (int) (0.6 * rate);
    const auto left = noise ((std::size_t) length, 11), right = noise ((std::size_t) length, 12);
    juce::AudioBuffer<float> audio (2, length);
    for (int n = 0; n < length; ++n)
    {
        audio.setSample (0, n, 0.25f * left[(size_t) n]);
        audio.setSample (1, n, 0.25f * right[(size_t) n]);
    }

    // The change lands mid-cycle of the rebuild, a whole number of calls in.
    const int split = (int) (0.25 * rate) / blockSize * blockSize;
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, split);
    juce::AudioBuffer<float> second (audio.getArrayOfWritePointers(), 2, split, length - split);
    auto process = [&] (juce::AudioBuffer<float>& part)
    {
        if (! rebuildEverything)
            return h.process (part, blockSize);
        // Forget what every rebuild step wrote, so each one writes its partitions again.
        juce::MidiBuffer midi;
        for (int start = 0; start < part.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (part.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, part.getNumSamples() - start));
            h->liveEngines().builtSteps.fill ({});
            h->processBlock (view, midi);
        }
    };
    process (first);
    h.set ("Decay", laterDecay);
    process (second);
    return audio;
}
} // namespace

TEST (EngineSchedule, SpreadTailWorkGivesTheSameSamplesAsTheBlockSchedule)
{
    struct Case
    {
        double rate;
        int blockSize;
        bool modulate;
        float laterDecay;
    };
    // Decay 1 throughout, and Decay dropped mid-run so rebuilt partitions must take effect at
    // the same block boundaries; engine rates 44.1 k (22.05 k, 88.2 k), 48 k, 64 k (32 k host,
    // upsampled) and 72 k (the shortest room for the lookahead).
    const Case cases[] = {
        { 48000.0, 32, true, 1.0f },   { 48000.0, 64, false, 1.0f },  { 48000.0, 512, true, 1.0f },
        { 96000.0, 32, true, 1.0f },   { 96000.0, 4096, true, 1.0f }, { 44100.0, 100, true, 1.0f },
        { 32000.0, 64, true, 1.0f },   { 72000.0, 33, true, 1.0f },   { 22050.0, 512, false, 1.0f },
        { 48000.0, 32, true, 0.2f },   { 96000.0, 64, false, 0.5f },  { 44100.0, 1000, true, 0.0f },
        { 32000.0, 128, true, 0.3f },  { 192000.0, 2048, true, 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize << ", Modulate "
                                         << c.modulate << ", Decay later " << c.laterDecay);
        const auto spread = render (true, c.rate, c.blockSize, c.modulate, c.laterDecay);
        const auto reference = render (false, c.rate, c.blockSize, c.modulate, c.laterDecay);

        // The reverb is really there: the wet level grows as the tail joins (the head ends 43 ms in).
        EXPECT_GT (spread.getRMSLevel (0, (int) (0.2 * c.rate), (int) (0.05 * c.rate)),
                   1.2f * spread.getRMSLevel (0, (int) (0.01 * c.rate), (int) (0.02 * c.rate)));

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < spread.getNumSamples(); ++n)
                ASSERT_EQ (spread.getSample (ch, n), reference.getSample (ch, n)) << "channel " << ch << ", sample " << n;
    }
}

TEST (EngineSchedule, SkippingRebuildsThatWouldWriteTheSameChangesNoSample)
{
    // Each case runs over a full rebuild cycle at the first Decay and another at the later
    // one, so steps are skipped in both, and rewritten where the Decay changed.
    struct Case
    {
        double rate;
        int blockSize;
        float laterDecay;
    };
    const Case cases[] = { { 48000.0, 32, 0.2f }, { 96000.0, 64, 0.5f }, { 44100.0, 100, 1.0f }, { 32000.0, 128, 0.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize << ", Decay later " << c.laterDecay);
        const auto skipping = render (true, c.rate, c.blockSize, true, c.laterDecay);
        const auto rebuilding = render (true, c.rate, c.blockSize, true, c.laterDecay, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < skipping.getNumSamples(); ++n)
                ASSERT_EQ (skipping.getSample (ch, n), rebuilding.getSample (ch, n)) << "channel " << ch << ", sample " << n;
    }
}
