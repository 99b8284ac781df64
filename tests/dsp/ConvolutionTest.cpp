#include <gtest/gtest.h>

#include "dsp/Convolution.h"
#include "support/Noise.h"

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr std::size_t block = 512;
constexpr std::size_t latency = block - 1;

template <std::size_t Partitions>
using Engine = Convolution<float, block, Partitions>;

template <std::size_t Partitions>
void loadResponse (Engine<Partitions>& engine, const std::vector<float>& response)
{
    for (std::size_t i = 0; i < Partitions; ++i)
        engine.loadPartition (i, response.data() + i * block);
}

template <std::size_t Partitions>
std::vector<float> run (Engine<Partitions>& engine, const std::vector<float>& input)
{
    std::vector<float> output;
    output.reserve (input.size());

    for (auto x : input)
        output.push_back (engine.processed (x));

    return output;
}

// Output at call t: the linear convolution at t − latency, from the response's non-zero taps only.
std::vector<double> delayedDirectConvolution (const std::vector<float>& input, const std::vector<float>& response)
{
    std::vector<std::size_t> taps;

    for (std::size_t n = 0; n < response.size(); ++n)
        if (response[n] != 0.0f)
            taps.push_back (n);

    std::vector<double> expected (input.size(), 0.0);

    for (std::size_t t = latency; t < input.size(); ++t)
        for (auto n : taps)
            if (n <= t - latency)
                expected[t] += (double) response[n] * (double) input[t - latency - n];

    return expected;
}

template <std::size_t Partitions>
void expectImpulseResponse()
{
    auto engine = std::make_unique<Engine<Partitions>>();
    const auto response = noise (block * Partitions, 7);
    loadResponse (*engine, response);

    for (std::size_t t = 0; t < latency + response.size(); ++t)
    {
        const float y = engine->processed (t == 0 ? 1.0f : 0.0f);
        const float expected = t < latency ? 0.0f : response[t - latency];
        ASSERT_NEAR (y, expected, 2.0e-6f) << "call " << t;
    }
}
} // namespace

TEST (Convolution, NewAndResetEnginesAreSilent)
{
    auto engine = std::make_unique<Engine<4>>();
    const auto input = noise (6 * block, 1);

    for (auto y : run (*engine, input))
        ASSERT_EQ (y, 0.0f);

    loadResponse (*engine, noise (4 * block, 2));
    run (*engine, input);
    engine->reset();

    for (auto y : run (*engine, input))
        ASSERT_EQ (y, 0.0f);
}

TEST (Convolution, ImpulseGivesTheResponseAfter511SamplesWithFourPartitions) { expectImpulseResponse<4>(); }
TEST (Convolution, ImpulseGivesTheResponseAfter511SamplesWith424Partitions) { expectImpulseResponse<424>(); }

// Many more blocks than partitions, so the input-spectrum ring wraps many times.
TEST (Convolution, RandomInputMatchesDirectConvolution)
{
    auto engine = std::make_unique<Engine<4>>();
    const auto response = noise (4 * block, 3);
    const auto input = noise (20 * block + 100, 4);
    loadResponse (*engine, response);

    const auto output = run (*engine, input);
    const auto expected = delayedDirectConvolution (input, response);

    for (std::size_t t = 0; t < input.size(); ++t)
        ASSERT_NEAR (output[t], expected[t], 1.0e-4) << "call " << t;
}

// A sparse response spread over the tail engine's whole length, played for more blocks
// than it has partitions.
TEST (Convolution, LongEngineMatchesDirectConvolutionAcrossItsWholeLength)
{
    constexpr std::size_t partitions = 424;
    auto engine = std::make_unique<Engine<partitions>>();

    std::vector<float> response (block * partitions, 0.0f);
    std::mt19937 random (5);
    std::uniform_int_distribution<std::size_t> position (0, response.size() - 1);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);

    for (int i = 0; i < 48; ++i)
        response[position (random)] = level (random);

    response[0] = 0.5f;
    response.back() = -0.25f;
    loadResponse (*engine, response);

    const auto input = noise (block * (partitions + 6) + 37, 6);
    const auto output = run (*engine, input);
    const auto expected = delayedDirectConvolution (input, response);

    for (std::size_t t = 0; t < input.size(); ++t)
        ASSERT_NEAR (output[t], expected[t], 1.0e-4) << "call " << t;
}

// The call that completes a block returns the new block's first sample; the calls
// before it still play the previous block.
TEST (Convolution, BlockBoundaryTiming)
{
    auto engine = std::make_unique<Engine<4>>();
    std::vector<float> identity (4 * block, 0.0f);
    identity[0] = 1.0f;
    loadResponse (*engine, identity);

    const auto input = [] (std::size_t t) { return (float) (t % 7 + 1); };

    for (std::size_t t = 0; t < 3 * block; ++t)
    {
        const float y = engine->processed (input (t));

        if (t == latency - 1)
        {
            EXPECT_EQ (y, 0.0f);
        }
        else if (t == latency || t == latency + block - 1 || t == latency + block)
        {
            EXPECT_NEAR (y, input (t - latency), 1.0e-4f) << "call " << t;
        }
    }
}

// Partition 0 is rewritten in the middle of a block: the output already computed (and
// its overlap) keeps the old response; blocks completed afterwards use the new one.
TEST (Convolution, RewrittenPartitionTakesEffectFromTheNextCompletedBlock)
{
    auto engine = std::make_unique<Engine<4>>();
    const auto responseWithTaps = [] (float level)
    {
        std::vector<float> response (block, 0.0f);
        response[0] = level;
        response[300] = level; // spills into the next block through the overlap
        return response;
    };

    const auto oldResponse = responseWithTaps (1.0f);
    const auto newResponse = responseWithTaps (2.0f);
    engine->loadPartition (0, oldResponse.data());

    std::vector<float> expected (2600, 0.0f);
    expected[400 + latency] = 1.0f;         // computed at the end of block 0, before the rewrite
    expected[400 + 300 + latency] = 1.0f;   // from the overlap of block 0, not recomputed
    expected[1500 + latency] = 2.0f;
    expected[1500 + 300 + latency] = 2.0f;

    for (std::size_t t = 0; t < expected.size(); ++t)
    {
        if (t == 600)
            engine->loadPartition (0, newResponse.data());

        const float y = engine->processed (t == 400 || t == 1500 ? 1.0f : 0.0f);
        ASSERT_NEAR (y, expected[t], 1.0e-5f) << "call " << t;
    }
}

// With a lookahead the engine spreads each block's products over the following samples and
// answers that much later, bit for bit the same. Partitions are rewritten at the start of every
// "host call" (every 128 samples, four at a time, as the decay rebuild does), including while a
// block is still being accumulated, and queued for their transform; very large calls rewrite
// more partitions than a block in flight can keep and take the catch-up path. Every third step
// silences its partitions, so all-zero spectra are rewritten under blocks in flight too.
TEST (Convolution, LookaheadGivesTheSameSamplesLaterWhilePartitionsAreRewritten)
{
    constexpr std::size_t partitions = 424;
    const auto response = noise (block * partitions, 8);
    const auto input = noise (block * 40 + 77, 9);

    for (std::size_t lookahead : { std::size_t (1), std::size_t (300), block - 1 })
        for (std::size_t callSize : { std::size_t (32), std::size_t (100), std::size_t (512), std::size_t (4096) })
        {
            SCOPED_TRACE (testing::Message() << "lookahead " << lookahead << ", calls of " << callSize);
            auto reference = std::make_unique<Engine<partitions>>();
            auto spread = std::make_unique<Engine<partitions>>();
            spread->setLookahead (lookahead);
            ASSERT_EQ (spread->getLookahead(), lookahead);
            loadResponse (*reference, response);
            loadResponse (*spread, response);

            std::vector<float> rewritten (block);
            std::vector<float> referenceOut, spreadOut;
            std::size_t step = 0;

            for (std::size_t start = 0; start < input.size(); start += callSize)
            {
                const auto end = std::min (start + callSize, input.size());
                for (auto t = start; t < end; ++t)
                    if (t % 128 == 0)
                    {
                        const float gain = step % 3 == 0 ? 0.0f : 0.5f + 0.01f * (float) (step % 40);
                        for (std::size_t k = 0; k < 4; ++k)
                        {
                            const auto p = (4 * step + k) % partitions;
                            for (std::size_t s = 0; s < block; ++s)
                                rewritten[s] = response[p * block + s] * gain;
                            reference->loadPartition (p, rewritten.data());
                            spread->queuePartition (p, rewritten.data());
                        }
                        ++step;
                    }

                for (auto t = start; t < end; ++t)
                {
                    referenceOut.push_back (reference->processed (input[t]));
                    spreadOut.push_back (spread->processed (input[t]));
                }
            }

            for (std::size_t t = 0; t < lookahead; ++t)
                ASSERT_EQ (spreadOut[t], 0.0f) << "call " << t;
            for (std::size_t t = lookahead; t < input.size(); ++t)
                ASSERT_EQ (spreadOut[t], referenceOut[t - lookahead]) << "call " << t;
        }
}

// An engine fed the same samples as a publisher copies its input spectra instead of
// transforming them: the same samples, and never a spectrum of another block, even when the
// publisher is reset mid-stream and its blocks no longer line up.
TEST (Convolution, SharedInputSpectraGiveTheSameSamplesAsOwnTransforms)
{
    constexpr std::size_t partitions = 16;
    const auto headResponse = noise (block * 4, 3);
    const auto response = noise (block * partitions, 4);
    const auto input = noise (block * 12 + 40, 5);

    auto publisher = std::make_unique<Engine<4>>();
    auto sharer = std::make_unique<Engine<partitions>>();
    auto own = std::make_unique<Engine<partitions>>();
    SharedInputSpectrum shared;
    publisher->publishInputTo (&shared);
    sharer->shareInputFrom (&shared);
    loadResponse (*publisher, headResponse);
    for (auto* engine : { sharer.get(), own.get() })
    {
        engine->setLookahead (300);
        loadResponse (*engine, response);
    }

    for (std::size_t t = 0; t < input.size(); ++t)
    {
        if (t == block * 6 + 100)
        {
            publisher->reset();
            loadResponse (*publisher, headResponse);
        }
        publisher->processed (input[t]);
        ASSERT_EQ (sharer->processed (input[t]), own->processed (input[t])) << "call " << t;
    }

    // The copies are really used: a publisher fed other samples changes what the sharer hears.
    publisher->reset();
    sharer->reset();
    own->reset();
    loadResponse (*sharer, response);
    loadResponse (*own, response);
    bool differs = false;
    for (std::size_t t = 0; t < block * 3; ++t)
    {
        publisher->processed (-input[t]);
        differs = differs || sharer->processed (input[t]) != own->processed (input[t]);
    }
    EXPECT_TRUE (differs);
}
