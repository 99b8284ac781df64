// The tail engine must sound exactly like the uniform engine it replaces, rewrites included.

#include <gtest/gtest.h>

#include "dsp/Convolution.h"
#include "engine/TailConvolution.h"
#include "support/Noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr std::size_t block = 512;
constexpr std::size_t partitions = 424;
using Reference = Convolution<float, block, partitions>;
/** The shipped tail (levels of 4 and 32 blocks) and one of other proportions (2 and 16); the
    largest level of each uses stepped transforms. */
using Tails = ::testing::Types<TailConvolution<float, block, partitions, 4, 32>, TailConvolution<float, block, partitions, 2, 16>>;

/** A decaying noise response over the whole engine, scaled by `gain`. */
std::vector<float> response (unsigned seed, float gain)
{
    auto samples = noise (block * partitions, seed);
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] *= gain * std::exp (-3.0f * (float) n / (float) samples.size());
    return samples;
}

/** A tail engine with the given lookahead holding `taps`, its large blocks in phase 1. */
template <typename Tail>
std::unique_ptr<Tail> loadedTail (std::size_t lookahead, const std::vector<float>& taps)
{
    auto engine = std::make_unique<Tail>();
    engine->setLookahead (lookahead);
    engine->setPhase (1);
    for (std::size_t i = 0; i < partitions; ++i)
        engine->loadPartition (i, taps.data() + i * block);
    return engine;
}

struct Rewrite
{
    std::size_t call, partition;
    float gain;
};

/** Runs both engines over the same input with the same rewrites (made before the given
    call) and returns the largest difference relative to the reference's peak. */
template <typename Tail>
double worstDifferenceDb (std::size_t lookahead, const std::vector<Rewrite>& rewrites, std::size_t length, bool queue)
{
    auto reference = std::make_unique<Reference>();
    auto tail = std::make_unique<Tail>();
    reference->setLookahead (lookahead);
    tail->setLookahead (lookahead);
    tail->setPhase (1);

    const auto base = response (21, 1.0f);
    for (std::size_t i = 0; i < partitions; ++i)
    {
        reference->loadPartition (i, base.data() + i * block);
        tail->loadPartition (i, base.data() + i * block);
    }

    const auto input = noise (length, 22);
    std::vector<float> scaled (block);
    auto next = rewrites.begin();
    double worst = 0.0, peak = 0.0;
    for (std::size_t t = 0; t < length; ++t)
    {
        for (; next != rewrites.end() && next->call == t; ++next)
        {
            for (std::size_t n = 0; n < block; ++n)
                scaled[n] = next->gain * base[next->partition * block + n];
            if (queue)
            {
                reference->queuePartition (next->partition, scaled.data());
                tail->queuePartition (next->partition, scaled.data());
            }
            else
            {
                reference->loadPartition (next->partition, scaled.data());
                tail->loadPartition (next->partition, scaled.data());
            }
        }
        const double expected = reference->processed (input[t]);
        const double actual = tail->processed (input[t]);
        worst = std::max (worst, std::abs (actual - expected));
        peak = std::max (peak, std::abs (expected));
    }
    EXPECT_GT (peak, 0.1);
    return 20.0 * std::log10 (worst / peak + 1.0e-30);
}
template <typename Tail>
class TailConvolutionTest : public ::testing::Test
{
};
} // namespace

TYPED_TEST_SUITE (TailConvolutionTest, Tails);

TYPED_TEST (TailConvolutionTest, SoundsLikeTheUniformEngineWhilePartitionsAreRewritten)
{
    const std::size_t length = 300000;

    // Rewrites as the decay rebuild makes them: four partitions every 128 calls, cycling,
    // each cycle with a new gain; then single ones at odd times, and a burst of many at once
    // as a large host block brings.
    std::vector<Rewrite> rebuild;
    for (std::size_t call = 1000, step = 0; call < length - 20000; call += 128, ++step)
        for (std::size_t q = 0; q < 4; ++q)
            rebuild.push_back ({ call, (4 * step + q) % partitions, 1.0f - 0.002f * (float) (step / 106) });

    std::vector<Rewrite> scattered;
    std::mt19937 random (23);
    for (std::size_t call = 700; call < length - 20000; call += 1 + random() % 3000)
        scattered.push_back ({ call, random() % partitions, 0.5f + 0.001f * (float) (random() % 1000) });
    for (std::size_t i = 0; i < 256; ++i)
        scattered.push_back ({ 150001, (i * 7) % partitions, 0.25f });
    std::sort (scattered.begin(), scattered.end(), [] (auto& a, auto& b) { return a.call < b.call; });

    struct Case
    {
        std::size_t lookahead;
        const std::vector<Rewrite>* rewrites;
        bool queue;
    };
    const Case cases[] = { { 0, &rebuild, false }, { 448, &rebuild, true }, { 92, &scattered, true }, { 0, &scattered, false } };
    for (const auto& c : cases)
        EXPECT_LT (worstDifferenceDb<TypeParam> (c.lookahead, *c.rewrites, length, c.queue), -100.0)
            << "lookahead " << c.lookahead << (c.rewrites == &rebuild ? ", rebuild" : ", scattered");
}

TYPED_TEST (TailConvolutionTest, ImpulseGivesTheResponseAcrossItsWholeLength)
{
    auto tail = std::make_unique<TypeParam>();
    tail->setLookahead (300);
    const auto h = response (24, 1.0f);
    for (std::size_t i = 0; i < partitions; ++i)
        tail->loadPartition (i, h.data() + i * block);

    const std::size_t latency = block - 1 + 300;
    for (std::size_t t = 0; t < latency + h.size() + 4096; ++t)
    {
        const float y = tail->processed (t == 0 ? 1.0f : 0.0f);
        const float expected = t < latency || t - latency >= h.size() ? 0.0f : h[t - latency];
        ASSERT_NEAR (y, expected, 2.0e-6f) << "call " << t;
    }
}

/* Against a double-precision direct convolution, for responses that end in each level (the
   others then hold zeros) and one that fills the engine; outputs sampled across the whole
   length so every level's partitions are heard. */
TYPED_TEST (TailConvolutionTest, MatchesDirectConvolutionForResponsesEndingInEveryLevel)
{
    constexpr std::size_t lookahead = 300, latency = block - 1 + lookahead;
    const std::size_t lengths[] = { 5 * block, 40 * block, 100 * block + 77, partitions * block };
    const auto input = noise (partitions * block + 30000, 41);
    for (const auto length : lengths)
    {
        SCOPED_TRACE (length);
        auto taps = response (42, 1.0f);
        std::fill (taps.begin() + (std::ptrdiff_t) length, taps.end(), 0.0f);
        auto tail = loadedTail<TypeParam> (lookahead, taps);
        std::vector<float> output (input);
        tail->processAll (output.data(), output.size());

        double worst = 0.0, power = 0.0;
        std::size_t count = 0;
        for (std::size_t t = latency; t < output.size(); t += 997)
        {
            const auto n = t - latency;
            double expected = 0.0;
            for (std::size_t k = 0; k < length && k <= n; ++k)
                expected += (double) taps[k] * (double) input[n - k];
            worst = std::max (worst, std::abs (expected - (double) output[t]));
            power += expected * expected;
            ++count;
        }
        const double rms = std::sqrt (power / (double) count);
        EXPECT_LT (20.0 * std::log10 (worst / rms), -120.0) << "worst " << worst << ", rms " << rms;
    }
}

TYPED_TEST (TailConvolutionTest, BlockFormGivesTheSamplesOfTheSampleForm)
{
    // Runs of every kind of length, so that runs start and end on and off the slice, phase,
    // lookahead and block points; rewrites fall between runs, as a host block's rebuild does.
    const std::size_t runs[] = { 1, 7, 16, 64, 100, 2, 513, 15, 2048, 33 };
    const std::size_t length = 60000;
    const auto base = response (25, 1.0f);
    const auto input = noise (length, 26);

    for (const std::size_t lookahead : { 0u, 300u, 448u })
    {
        auto bySample = std::make_unique<TypeParam>();
        auto byBlock = std::make_unique<TypeParam>();
        for (auto* tail : { bySample.get(), byBlock.get() })
        {
            tail->setLookahead (lookahead);
            tail->setPhase (1);
            for (std::size_t i = 0; i < partitions; ++i)
                tail->loadPartition (i, base.data() + i * block);
        }

        std::mt19937 random (27);
        std::vector<float> scaled (block), output (input);
        std::size_t differing = 0;
        for (std::size_t start = 0, r = 0; start < length; start += runs[r++ % std::size (runs)])
        {
            const auto count = std::min (runs[r % std::size (runs)], length - start);
            for (std::size_t k = random() % 3; k > 0; --k)
            {
                const auto partition = random() % partitions;
                for (std::size_t n = 0; n < block; ++n)
                    scaled[n] = 0.5f * base[partition * block + n];
                bySample->queuePartition (partition, scaled.data());
                byBlock->queuePartition (partition, scaled.data());
            }

            byBlock->processAll (output.data() + start, count);
            for (std::size_t t = start; t < start + count; ++t)
                differing += bySample->processed (input[t]) != output[t] ? 1u : 0u;
        }
        EXPECT_EQ (differing, 0u) << "lookahead " << lookahead;
        EXPECT_GT (*std::max_element (output.begin(), output.end()), 0.1f);
    }
}

/* Silent blocks skip their transforms and products. After a burst has rung out, the engine must
   be exactly (bit for bit) what an engine that only ever heard silence is at the same moment,
   so a phrase after a long pause plays exactly as if the burst had never been. */
TYPED_TEST (TailConvolutionTest, AfterSilenceItPlaysExactlyAsIfItHadHeardNothing)
{
    for (const std::size_t lookahead : { std::size_t (0), std::size_t (300) })
    {
        SCOPED_TRACE (lookahead);
        const auto taps = response (23, 1.0f);
        auto heard = loadedTail<TypeParam> (lookahead, taps), quiet = loadedTail<TypeParam> (lookahead, taps);

        // A burst (left out for the quiet engine), then as much silence as the engine rings, then
        // a phrase; in odd-sized runs, as hosts deliver them.
        const auto burst = noise (3000, 24), phrase = noise (20000, 25);
        const std::size_t silence = TypeParam::ringLength;
        const std::size_t total = burst.size() + silence + phrase.size();
        std::vector<float> a (total, 0.0f), b (total, 0.0f);
        std::copy (burst.begin(), burst.end(), a.begin());
        std::copy (phrase.begin(), phrase.end(), a.begin() + (std::ptrdiff_t) (burst.size() + silence));
        std::copy (phrase.begin(), phrase.end(), b.begin() + (std::ptrdiff_t) (burst.size() + silence));
        for (std::size_t start = 0; start < total; start += 97)
        {
            const auto run = std::min<std::size_t> (97, total - start);
            heard->processAll (a.data() + start, run);
            quiet->processAll (b.data() + start, run);
        }

        const auto from = burst.size() + silence;
        EXPECT_TRUE (std::equal (a.begin() + (std::ptrdiff_t) from, a.end(), b.begin() + (std::ptrdiff_t) from));
        EXPECT_GT (*std::max_element (a.begin() + (std::ptrdiff_t) from, a.end()), 0.01f); // the phrase does ring
    }
}

/* An idle processor skips silence instead of feeding it: once the engine has rung out, skipping
   a stretch must leave it exactly as feeding zeros would, rewrites made meanwhile included, so
   the phrase that follows plays the same bits. */
TYPED_TEST (TailConvolutionTest, SkippingSilenceLeavesItAsFeedingZerosWould)
{
    const auto taps = response (31, 1.0f);
    for (const std::size_t lookahead : { std::size_t (0), std::size_t (300) })
    {
        SCOPED_TRACE (lookahead);
        auto fed = loadedTail<TypeParam> (lookahead, taps), skipped = loadedTail<TypeParam> (lookahead, taps);

        // A burst and enough silence to ring out, fed to both.
        const auto burst = noise (3000, 32), phrase = noise (20000, 33);
        std::vector<float> a (burst), b (burst);
        a.resize (TypeParam::ringLength, 0.0f);
        b.resize (a.size(), 0.0f);
        fed->processAll (a.data(), a.size());
        skipped->processAll (b.data(), b.size());

        // Silence fed to one and skipped by the other, in odd runs, with partitions rewritten
        // between runs as the decay rebuild does.
        std::mt19937 random (34);
        std::vector<float> zeros (3000), scaled (block);
        for (std::size_t done = 0; done < 40000;)
        {
            const auto run = 1 + random() % 2999;
            const auto partition = random() % partitions;
            for (std::size_t n = 0; n < block; ++n)
                scaled[n] = 0.7f * taps[partition * block + n];
            fed->queuePartition (partition, scaled.data());
            skipped->queuePartition (partition, scaled.data());
            std::fill (zeros.begin(), zeros.end(), 0.0f);
            fed->processAll (zeros.data(), run);
            skipped->skipSilence (run);
            ASSERT_TRUE (std::all_of (zeros.begin(), zeros.begin() + (std::ptrdiff_t) run, [] (float y) { return y == 0.0f; }));
            done += run;
        }

        a = phrase;
        b = phrase;
        for (std::size_t start = 0; start < phrase.size(); start += 97)
        {
            const auto run = std::min<std::size_t> (97, phrase.size() - start);
            fed->processAll (a.data() + start, run);
            skipped->processAll (b.data() + start, run);
        }
        EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
        EXPECT_GT (*std::max_element (a.begin(), a.end()), 0.01f);
    }
}
