#include "support/ProcessorHarness.h"

#include <BinaryData.h>

#include <pffft.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Processor = AudioPluginAudioProcessor;

bool storeIsZeroFrom (const Processor& p, std::size_t from)
{
    for (auto n = from; n < Processor::maxResponseLength; ++n)
        if (p.liveEngines().irLeft()[n] != 0.0f || p.liveEngines().irRight()[n] != 0.0f)
            return false;
    return true;
}

double storeEnergy (const Processor& p, std::size_t from, std::size_t to)
{
    double e = 0;
    for (auto n = from; n < to; ++n)
        e += (double) p.liveEngines().irLeft()[n] * p.liveEngines().irLeft()[n] + (double) p.liveEngines().irRight()[n] * p.liveEngines().irRight()[n];
    return e;
}

TEST (ImpulseResponses, TheBankListsTheEmbeddedResponsesInTableOrder)
{
    ProcessorHarness h;
    ASSERT_EQ (h->impulseResponses.size(), 38u);
    EXPECT_EQ (h->impulseResponses[0].data, BinaryData::_202W_wav);
    EXPECT_EQ (h->impulseResponses[23].data, BinaryData::HR12_wav);
    EXPECT_EQ (h->impulseResponses[23].size, BinaryData::HR12_wavSize);
    EXPECT_EQ (h->impulseResponses[37].data, BinaryData::TR2_Mod_Delay_wav);

    // An unknown name gives null data and size 0; the reload test below feeds such an object to
    // load_ir2.
    RawData unknown ("no_such_resource");
    EXPECT_EQ (unknown.data, nullptr);
    EXPECT_EQ (unknown.size, 0);
}

TEST (ImpulseResponses, LoadResamplesCutsAndZeroFills)
{
    ProcessorHarness h;
    h.prepare (44100.0);

    // A response longer than the engines is cut at their length …
    juce::AudioBuffer<float> longConstant (2, 335448);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (longConstant.getWritePointer (ch), 0.25f, longConstant.getNumSamples());
    SyntheticResponse longResponse (longConstant);
    h->load_ir2 (longResponse.raw());
    EXPECT_EQ (h->rateFactor(), 1.0);
    EXPECT_EQ (h->liveEngines().irLeft().back(), 0.25f);
    EXPECT_EQ (h->liveEngines().irRight()[100000], 0.25f);

    // … and a shorter one leaves zeros behind its end ("'68 Super Reverb", 196,589 frames).
    h.load (20);
    EXPECT_GT (storeEnergy (*h.processor, 0, 100000), 0.0);
    EXPECT_TRUE (storeIsZeroFrom (*h.processor, 196589));
    EXPECT_FALSE (h->isSuspended());

    // At 48 kHz a 232,398-frame response becomes 252,950 samples, cut to the engines' length;
    // at 96 kHz the engines run at 48 kHz and hold the very same samples.
    ProcessorHarness at48, at96;
    at48.prepare (48000.0);
    at96.prepare (96000.0);
    at48.load (1);
    at96.load (1);
    EXPECT_EQ (at48->rateFactor(), 1.0);
    EXPECT_EQ (at96->rateFactor(), 2.0);
    EXPECT_EQ (at48->liveEngines().irLeft(), at96->liveEngines().irLeft());
    EXPECT_EQ (at48->liveEngines().irRight(), at96->liveEngines().irRight());
}

TEST (ImpulseResponses, InstancesPlayingTheSameSamplesKeepOneCopyOfThem)
{
    ProcessorHarness a, b, other, slower;
    for (auto* h : { &a, &b, &other })
        h->prepare (48000.0);
    slower.prepare (44100.0);
    for (auto* h : { &a, &b, &slower })
        h->load (7);
    other.load (9);
    const auto* shared = &a->liveEngines().irLeft();
    EXPECT_EQ (&b->liveEngines().irLeft(), shared);
    EXPECT_NE (&other->liveEngines().irLeft(), shared);
    EXPECT_NE (&slower->liveEngines().irLeft(), shared) << "the same response at another rate is other samples";

    // An instance that moves on leaves what the other plays as it was.
    const auto kept = a->liveEngines().irLeft();
    b.load (9);
    EXPECT_EQ (&a->liveEngines().irLeft(), shared);
    EXPECT_EQ (a->liveEngines().irLeft(), kept);
    EXPECT_EQ (&b->liveEngines().irLeft(), &other->liveEngines().irLeft());
}

TEST (ImpulseResponses, ReloadingGivesTheSameStoreAndABadResourceChangesNothing)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    h.load (7);
    const auto left = h->liveEngines().irLeft();
    const auto spectrum = h->liveEngines().tailRight.irSpectrum (17);

    h.load (7);
    EXPECT_EQ (h->liveEngines().irLeft(), left);
    EXPECT_EQ (h->liveEngines().tailRight.irSpectrum (17), spectrum);

    const char garbage[] = "RIFF\x10\0\0\0WAVEnot really";
    for (const auto& bad : { RawData (garbage, (int) sizeof (garbage)), RawData ("missing"), RawData (nullptr, 0) })
    {
        h->load_ir2 (bad);
        EXPECT_EQ (h->liveEngines().irLeft(), left);
        EXPECT_EQ (h->rateFactor(), 1.0);
        EXPECT_FALSE (h->isSuspended());
    }
}

TEST (ImpulseResponses, ALoadBeforeTheRateIsKnownIsBuiltWhenTheHostPrepares)
{
    ProcessorHarness h;
    h.load (5); // a host restoring its project before preparing
    EXPECT_EQ (h->rateFactor(), 0.0);
    EXPECT_TRUE (storeIsZeroFrom (*h.processor, 0));

    h.prepare (48000.0);
    ProcessorHarness reference;
    reference.prepare (48000.0);
    reference.load (5);
    EXPECT_EQ (h->liveEngines().irLeft(), reference->liveEngines().irLeft());
    EXPECT_EQ (h->rateFactor(), 1.0);
}

TEST (ImpulseResponses, ReselectingThePlayingResponseLeavesTheTailUntouched)
{
    // Opening the editor and restoring a state select the playing response again.
    auto noise = [] (int ch, int n) { return n < 4410 ? 0.3f * std::sin (0.37f * (float) n + (float) ch) : 0.0f; };
    ProcessorHarness reloaded, reference;
    for (auto* h : { &reloaded, &reference })
    {
        h->set ("Decay", 0.7f); // the rebuild is running as well
        h->prepare (48000.0);
        h->load (12);
        h->render (9000, noise);
    }

    reloaded.load (12);
    EXPECT_FALSE (reloaded->isSuspended());

    const auto after = reloaded.render (24000, [] (int, int) { return 0.0f; });
    const auto expected = reference.render (24000, [] (int, int) { return 0.0f; });
    EXPECT_GT (expected.getMagnitude (0, 24000), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 24000; ++n)
            ASSERT_EQ (after.getSample (ch, n), expected.getSample (ch, n)) << ch << " " << n;

    // Another response still switches, and the first one can be picked again after it.
    reloaded.load (13);
    EXPECT_NE (reloaded->liveEngines().irLeft(), reference->liveEngines().irLeft());
    reloaded.load (12);
    EXPECT_EQ (reloaded->liveEngines().irLeft(), reference->liveEngines().irLeft());
}

TEST (DecayShaping, DecayZeroEnvelopesEveryPartitionOverOneCycle)
{
    // A response of constant value: after one whole cycle at Decay 0 each partition holds
    // the transform of the running product 0.999875^n.
    juce::AudioBuffer<float> constant (2, 230000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (constant.getWritePointer (ch), 0.5f, constant.getNumSamples());
    SyntheticResponse response (constant);

    ProcessorHarness h;
    h.set ("Decay", 0.0f);
    h.prepare (44100.0);
    h->load_ir2 (response.raw());
    EXPECT_EQ (h->liveEngines().irLeft()[1000], 0.5f);
    const auto store = h->liveEngines().irLeft();

    h.render ((int) Processor::decayCycleLength, [] (int, int) { return 0.0f; }, 2, 333);
    EXPECT_EQ (h->decayPosition(), 0u);

    const float factor = expf (-1.0f / 8000.0f);
    PFFFT_Setup* setup = pffft_new_setup (1024, PFFFT_REAL);
    alignas (16) std::array<float, 1024> expected {};
    float envelope = 1.0f;
    for (std::size_t p = 0; p < 428; ++p)
    {
        expected.fill (0.0f);
        for (std::size_t s = 0; s < 512; ++s)
        {
            expected[s] = envelope * store[p * 512 + s];
            envelope *= factor;
        }
        pffft_transform (setup, expected.data(), expected.data(), nullptr, PFFFT_FORWARD);
        const auto& actual = p < 4 ? h->liveEngines().headLeft.irSpectrum (p) : h->liveEngines().tailLeft.irSpectrum (p - 4);
        for (std::size_t i = 0; i < 1024; ++i)
            ASSERT_NEAR (actual[i], expected[i], 1e-4f * (1.0f + std::abs (expected[i]))) << p << " " << i;
    }
    pffft_destroy_setup (setup);
}

TEST (DecayShaping, DecayOneKeepsTheLoadedSpectraExactly)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    h.load (12);
    const auto head = h->liveEngines().headLeft.irSpectrum (2);
    const auto tail = h->liveEngines().tailRight.irSpectrum (300);
    // Decay is at its default of 1; rounding from a rebuild in any of the three cycles would fail
    // the exact comparisons.
    h.render (3 * (int) Processor::decayCycleLength, [] (int, int n) { return n % 1000 == 0 ? 0.3f : 0.0f; }, 2, 1024);
    EXPECT_EQ (h->liveEngines().headLeft.irSpectrum (2), head);
    EXPECT_EQ (h->liveEngines().tailRight.irSpectrum (300), tail);
}

TEST (DecayShaping, PrepareEmptiesTheEnginesAndTheCycleRefillsThem)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    h.load (12);
    const auto early = h->liveEngines().headLeft.irSpectrum (1);
    const auto late = h->liveEngines().tailLeft.irSpectrum (250);

    h.render (6400, [] (int, int) { return 0.0f; });
    // This second prepare zeroes the spectra but keeps the cycle at 6,400; starting again from 0
    // would refill the early partitions in the very next render.
    h.prepare (44100.0);
    auto isZero = [] (const auto& spectrum) { return std::all_of (spectrum.begin(), spectrum.end(), [] (float v) { return v == 0.0f; }); };
    EXPECT_TRUE (isZero (h->liveEngines().headLeft.irSpectrum (1)));

    // From position 6,400 (step 50) the later partitions return first, the early ones after the wrap.
    h.render ((int) Processor::decayCycleLength - 6400, [] (int, int) { return 0.0f; });
    EXPECT_EQ (h->liveEngines().tailLeft.irSpectrum (250), late);
    EXPECT_TRUE (isZero (h->liveEngines().headLeft.irSpectrum (1)));
    h.render (6400, [] (int, int) { return 0.0f; });
    EXPECT_EQ (h->liveEngines().headLeft.irSpectrum (1), early);
}
} // namespace
