// The contract every stage of the chain keeps with the idle path: once it says it rests, moving
// it over zeros leaves it exactly where processing those zeros would, bit for bit.

#include "chain/Chain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace chain;

constexpr int runLength = 64;

BlockSettings settingsFor (double rate)
{
    BlockSettings settings;
    settings.hostRate = settings.engineRate = rate;
    settings.hifi = settings.modulate = true;
    settings.bypassTarget = 0.8f;
    settings.mixTarget = 0.4f;
    settings.lowpassCutoff = 5000.0f;
    settings.highpassCutoff = 80.0f;
    settings.preDelayTarget = 300.0f;
    settings.drive = 12.0f;
    settings.inputGainTarget = 1.5f;
    settings.outputGainTarget = 0.7f;
    settings.tailReadDelay = 900.25f;
    settings.wetAlignment = 3.5f;
    return settings;
}

/** A stage with the dry signal beside it, fed runs the way the block feeds them. */
template <typename Stage>
struct Feeder
{
    Stage stage;
    std::uint64_t inputZeros = 0;

    /** Processes one run of `signal` (zeros if empty); returns the output, both channels. */
    std::vector<float> run (const std::vector<StereoSample>& signal)
    {
        std::vector<StereoSample> wet (runLength), dry (runLength);
        for (int i = 0; i < runLength; ++i)
            wet[(size_t) i] = dry[(size_t) i] = signal.empty() ? StereoSample {} : signal[(size_t) i];
        inputZeros = signal.empty() ? inputZeros + runLength : 0;
        stage.process ({ wet.data(), dry.data(), runLength });
        std::vector<float> out;
        for (const auto& s : wet)
            out.insert (out.end(), { s.left, s.right });
        return out;
    }
    bool restsAfterSettling() { return stage.settle() & stage.rests ({ inputZeros }); }
};

std::vector<StereoSample> noise (std::mt19937& random)
{
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);
    std::vector<StereoSample> signal (runLength);
    for (auto& s : signal)
        s = { level (random), level (random) };
    return signal;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

/** Runs a stage through noise and then silence until it rests; the same every time. */
template <typename Stage>
void prime (Feeder<Stage>& feeder, double rate)
{
    std::mt19937 random (7);
    feeder.stage.prepare (rate, rate);
    feeder.stage.setBlock (settingsFor (rate));
    for (int i = 0; i < 40; ++i)
        feeder.run (noise (random));
    // Silence until the stage rests, as the block settles it after every silent block.
    for (int silentRuns = 0; ! feeder.restsAfterSettling(); ++silentRuns)
    {
        feeder.run ({});
        ASSERT_LT (silentRuns, 100000) << "never rests";
    }
}

template <typename Stage>
void checkStage (const char* name, double rate)
{
    SCOPED_TRACE (std::string (name) + " at " + std::to_string ((int) rate) + " Hz");
    // As on the audio thread: states that decay on silence reach their rest under flush-to-zero.
    const juce::ScopedNoDenormals noDenormals;
    // Stages hold delay lines and are not copied: two are led through the same history.
    auto processed = std::make_unique<Feeder<Stage>>();
    auto skipped = std::make_unique<Feeder<Stage>>();
    prime (*processed, rate);
    if (::testing::Test::HasFatalFailure())
        return;
    prime (*skipped, rate);

    constexpr int zeroRuns = 37;
    for (int i = 0; i < zeroRuns; ++i)
        EXPECT_TRUE (sameBits (processed->run ({}), std::vector<float> (2 * runLength, 0.0f)));
    skipped->stage.skipZeros ({ zeroRuns * runLength, zeroRuns * runLength });
    skipped->inputZeros += zeroRuns * runLength;
    EXPECT_TRUE (skipped->restsAfterSettling());

    std::mt19937 random (11);
    for (int i = 0; i < 30; ++i)
    {
        const auto signal = noise (random);
        ASSERT_TRUE (sameBits (processed->run (signal), skipped->run (signal))) << "run " << i << " after the skip";
    }
}

template <typename... Stages>
void checkEvery (std::tuple<Stages...>*, const char* const* names, double rate)
{
    int i = 0;
    (checkStage<Stages> (names[i++], rate), ...);
}

TEST (ChainStages, SkippingZerosLeavesEveryStageWhereProcessingThemWould)
{
    const char* inputNames[] = { "input gain" };
    const char* tailNames[] = { "tail alignment", "vibrato" };
    const char* wetNames[] = { "widener and tone", "drive", "filters", "pre-delay", "dry/wet mix", "output gain", "bypass fade" };
    for (const double rate : { 44100.0, 48000.0 })
    {
        checkEvery (static_cast<Chain::Input*> (nullptr), inputNames, rate);
        checkEvery (static_cast<Chain::Tail*> (nullptr), tailNames, rate);
        checkEvery (static_cast<Chain::Wet*> (nullptr), wetNames, rate);
    }
}
} // namespace
