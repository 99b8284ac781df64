/*
 * Measures the running cost of the plug-in's audio stages with Google Benchmark, singly and joined
 * into one chain. Each benchmark builds its stage and its noise input before the timed loop, so
 * set-up and impulse-response loading stay out of the figure, except where loading is itself what
 * is timed. One iteration normally pushes 512 samples through the stage and the item count is
 * scaled to match, so items per second reads as samples per second. Stages keep their state from
 * one iteration to the next. The registrations at the end decide which benchmarks run, and with
 * which arguments.
 */
#include <benchmark/benchmark.h>

#include "DriveStage.h"
#include "PluginProcessor.h"
#include "engine/ResponseEngines.h"
#include "dsp/ButterworthLowpass.h"
#include "dsp/Convolution.h"
#include "dsp/SVF.h"
#include "dsp/SmoothedDelay.h"
#include "engine/TailConvolution.h"
#include "dsp/StereoWidener.h"
#include "dsp/Tone.h"
#include "dsp/Vibrato.h"
#include "support/Noise.h"

#include <memory>
#include <vector>

// Costs per sample of the blocks of the signal chain, each measured over whole 512-sample
// blocks so that a convolution engine's once-a-block burst is amortised.

namespace
{
// Both the partition length of the uniform engines and the samples per iteration, so each
// iteration fills exactly one partition. Keep it a multiple of 64: the loops that step in runs of
// 64 (512 / 64 = 8 runs) would otherwise read past the end of their buffers.
constexpr int block = 512;
constexpr double sampleRate = 44100.0;

/** The tail engine as the processor holds it: 7 partitions of 512, 14 of 2,048, 12 of 16,384. */
using TailEngine = ResponseEngines::TailEngine;

// Fills every partition with its own stretch of one noise response: partition i starts at sample i
// * 512, so 424 partitions take 217,088 samples, about 4.9 s at 44.1 kHz. With no Engine given, it
// builds a uniform convolution of that many partitions.
template <std::size_t Partitions, typename Engine = Convolution<float, block, Partitions>>
std::unique_ptr<Engine> loadedEngine (unsigned seed)
{
    auto engine = std::make_unique<Engine>();
    const auto response = noise (block * Partitions, seed);

    for (std::size_t i = 0; i < Partitions; ++i)
        engine->loadPartition (i, response.data() + i * block);

    return engine;
}

template <std::size_t Partitions, typename Engine = Convolution<float, block, Partitions>>
void BM_ConvolutionPerSample (benchmark::State& state)
{
    auto engine = loadedEngine<Partitions, Engine> (1);
    const auto input = noise (block, 2);

    for (auto _ : state)
        for (auto x : input)
            benchmark::DoNotOptimize (engine->processed (x));

    state.SetItemsProcessed (state.iterations() * block);
}

/** The tail as the processor runs it: its lookahead at 48 kHz, runs of 64 samples. */
void BM_TailInRuns (benchmark::State& state)
{
    auto engine = loadedEngine<424, TailEngine> (1);
    // Asked of the processor itself, so the benchmark follows any change to its lookahead.
    engine->setLookahead (AudioPluginAudioProcessor::tailLookaheadFor (48000.0));
    auto input = noise (block, 2);

    for (auto _ : state)
    {
        for (std::size_t start = 0; start < block; start += 64)
            engine->processAll (input.data() + start, 64);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * block);
}

// The decay rebuild rewrites eight partitions (four per channel) every 128 samples.
void BM_LoadPartition (benchmark::State& state)
{
    auto engine = loadedEngine<424> (3);
    const auto samples = noise (block, 4);
    std::size_t index = 0;

    for (auto _ : state)
    {
        engine->loadPartition (index, samples.data());
        // Steps through the slots and wraps from 423 to 0, keeping the index within the 424
        // partitions loaded above.
        index = (index + 1) % 424;
    }

    // An item here is one partition, not one sample. At eight partitions every 128 samples, the
    // rebuild costs a sixteenth of an item's time per sample.
    state.SetItemsProcessed (state.iterations());
}

// Every per-sample block of the chain at once, with the optional stages (vibrato, widener,
// tone, anti-alias cascades) switched on: the dearest path.
struct Chain
{
    std::unique_ptr<Convolution<float, block, 4>> headLeft = loadedEngine<4> (5), headRight = loadedEngine<4> (6);
    std::unique_ptr<TailEngine> tailLeft = loadedEngine<424, TailEngine> (7), tailRight = loadedEngine<424, TailEngine> (8);
    SVF<StereoSample, 16, FilterType::lowPass, false> inputAntiAlias, outputAntiAlias;
    SmoothedDelay tailDelay, dryDelay, preDelay;
    Vibrato vibrato;
    StereoWidener widener;
    Tone tone;
    DriveStage drive;
    TwoPoleSection<StereoSample, FilterType::lowPass> lowpassFilter;
    TwoPoleSection<StereoSample, FilterType::highPass> highpassFilter;

    Chain()
    {
        for (auto* cascade : { &inputAntiAlias, &outputAntiAlias })
        {
            cascade->setCutoff (20000.0);
            cascade->prepare (sampleRate);
        }

        // Two channels, matching the indices 0 and 1 that delayed() uses.
        for (auto* delay : { &tailDelay, &dryDelay, &preDelay })
            delay->prepare (sampleRate, 2);

        tailDelay.readDelay = 969.755f;
        dryDelay.readDelay = 66.15f;
        preDelay.readDelay = 441.0f;
        vibrato.prepare (sampleRate);
        // Called once here, so its cost is not part of the per-sample figure.
        vibrato.setBlockSettings (sampleRate);
        widener.prepare (sampleRate);
        widener.setParameters (100.0f, 0.75f);
        tone.prepare (sampleRate);
        drive.prepare (sampleRate);
        drive.setDrive (10.0);
        lowpassFilter.setCutoff (20000.0);
        lowpassFilter.prepare (sampleRate);
        highpassFilter.setCutoff (20.0);
        highpassFilter.prepare (sampleRate);
    }

    static StereoSample delayed (SmoothedDelay& delay, StereoSample x)
    {
        return { delay.processed (0, x.left), delay.processed (1, x.right) };
    }

    // The head is fed from the input cascade, while the tail and the dry path take the input as it
    // came. Both halves of the mix reach the returned value, so no stage's work can be discarded
    // as unused.
    StereoSample processed (StereoSample in)
    {
        const auto x = inputAntiAlias.processed (in);
        const StereoSample head { headLeft->processed (x.left), headRight->processed (x.right) };
        auto tail = delayed (tailDelay, { tailLeft->processed (in.left), tailRight->processed (in.right) });
        tail = vibrato.processed (tail);
        // The factor is 10^(-24/20), a gain of -24 dB on the summed head and tail, applied ahead
        // of the drive stage, whose result depends on level.
        auto wet = (head + tail) * 0.0630957335f;
        wet = tone.processed (widener.processed (wet));
        // Nested calls run from the inside out: drive, then lowpass, then highpass.
        wet = highpassFilter.processed (lowpassFilter.processed (drive.processed (wet)));
        const auto dry = delayed (dryDelay, in);
        wet = delayed (preDelay, wet);
        return outputAntiAlias.processed (dry * 0.5f + wet * 0.5f);
    }
};

void BM_WholeChainPerSample (benchmark::State& state)
{
    auto chain = std::make_unique<Chain>();
    const auto left = noise (block, 9), right = noise (block, 10);

    for (auto _ : state)
        for (int n = 0; n < block; ++n)
            benchmark::DoNotOptimize (chain->processed ({ left[(size_t) n], right[(size_t) n] }));

    state.SetItemsProcessed (state.iterations() * block);
}

// Shared loop for the stereo stages; the caller must have prepared the stage. The right channel is
// the left one negated, so the two always sum to zero and the signal is all side, no mid.
template <typename Block>
void BM_StereoBlockPerSample (benchmark::State& state, Block& stage)
{
    const auto input = noise (block, 11);

    for (auto _ : state)
        for (auto x : input)
            benchmark::DoNotOptimize (stage.processed ({ x, -x }));

    state.SetItemsProcessed (state.iterations() * block);
}

void BM_DriveStage (benchmark::State& state)
{
    DriveStage drive;
    drive.prepare (sampleRate);
    drive.setDrive (10.0);
    BM_StereoBlockPerSample (state, drive);
}

void BM_Tone (benchmark::State& state)
{
    Tone tone;
    tone.prepare (sampleRate);
    BM_StereoBlockPerSample (state, tone);
}

// Same type, cutoff and rate as each of the two cascades in Chain, so about twice this figure is
// their share of the whole chain.
void BM_AntiAliasCascade (benchmark::State& state)
{
    SVF<StereoSample, 16, FilterType::lowPass, false> cascade;
    cascade.setCutoff (20000.0);
    cascade.prepare (sampleRate);
    BM_StereoBlockPerSample (state, cascade);
}

/** The processor's anti-alias cascade (16th order, 20 kHz at 96 kHz) over chunks of 64
    samples: one sample at a time (0), or the block form with every section at work at once (1). */
void BM_ButterworthCascade (benchmark::State& state)
{
    ButterworthLowpass<StereoSample, 16> cascade;
    cascade.prepare (96000.0, 20000.0);
    const auto input = noise (block, 12);
    std::vector<StereoSample> samples (block);
    const bool blockForm = state.range (0) != 0;

    for (auto _ : state)
    {
        // Refilled every iteration because the cascade's output overwrites these samples;
        // otherwise each pass would filter the last one's result. Both forms pay for this copy
        // alike, so their difference still holds.
        for (std::size_t n = 0; n < samples.size(); ++n)
            samples[n] = { input[n], -input[n] };
        for (int start = 0; start < block; start += 64)
        {
            if (blockForm)
                cascade.processAll (samples.data() + start, 64);
            else
                for (int n = start; n < start + 64; ++n)
                    samples[(std::size_t) n] = cascade.processed (samples[(std::size_t) n]);
        }
        benchmark::DoNotOptimize (samples.data());
    }

    state.SetItemsProcessed (state.iterations() * block);
}

void BM_StereoWidener (benchmark::State& state)
{
    auto widener = std::make_unique<StereoWidener>();
    widener->prepare (sampleRate);
    widener->setParameters (100.0f, 0.75f);
    BM_StereoBlockPerSample (state, *widener);
}

void BM_Vibrato (benchmark::State& state)
{
    auto vibrato = std::make_unique<Vibrato>();
    vibrato->prepare (sampleRate);
    vibrato->setBlockSettings (sampleRate);
    BM_StereoBlockPerSample (state, *vibrato);
}
} // namespace

BENCHMARK_TEMPLATE (BM_ConvolutionPerSample, 4)->Name ("ConvolutionHead/4 partitions per sample");
// Same response length as the TailEngine run below, so the pair compares equal partitions with
// graded ones.
BENCHMARK_TEMPLATE (BM_ConvolutionPerSample, 424)->Name ("ConvolutionUniform/424 partitions per sample");
BENCHMARK_TEMPLATE (BM_ConvolutionPerSample, 424, TailEngine)->Name ("ConvolutionTail/7 x 512 + 14 x 2048 + 12 x 16384 per sample");
BENCHMARK (BM_TailInRuns)->Name ("ConvolutionTail/in runs of 64 with the 48 kHz lookahead");
BENCHMARK (BM_LoadPartition);
BENCHMARK (BM_DriveStage);
BENCHMARK (BM_Tone);
BENCHMARK (BM_AntiAliasCascade);
// Runs the benchmark twice, the argument arriving as state.range (0).
BENCHMARK (BM_ButterworthCascade)->ArgName ("block form")->Arg (0)->Arg (1);
BENCHMARK (BM_StereoWidener);
BENCHMARK (BM_Vibrato);
BENCHMARK (BM_WholeChainPerSample);
