#include <benchmark/benchmark.h>

#include "PluginProcessor.h"
#include "engine/ResponseFile.h"
#include "support/Noise.h"

#include <cmath>
#include <fstream>
#include <unistd.h>
#include <vector>
#include <memory>

// The whole processor as a host drives it: 512-sample blocks at a given rate, with the
// selector's default response loaded. The decaying-tail case feeds silence after a burst,
// where the filters, delay lines and engines fade towards denormals: it must cost no more
// than music does.

namespace
{
constexpr int block = 512;

std::unique_ptr<AudioPluginAudioProcessor> preparedProcessor (double rate)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);
    processor->load_ir2 (processor->impulseResponses.at (23));
    processor->parameters.getParameter ("HiFi")->setValueNotifyingHost (1.0f);
    processor->parameters.getParameter ("Drive")->setValueNotifyingHost (0.3f);
    return processor;
}

void BM_ProcessBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const bool decayingTail = state.range (1) != 0;
    auto processor = preparedProcessor (rate);
    const auto music = noise (block, 3);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // A burst, then either more music or ten seconds of silence so the tail has died away.
    const int warmUpBlocks = (int) (10.0 * rate / block);
    for (int b = 0; b < warmUpBlocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, (b < 4 || ! decayingTail) ? 0.5f * music[(size_t) n] : 0.0f);
        processor->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, decayingTail ? 0.0f : 0.5f * music[(size_t) n]);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_load_%"] = benchmark::Counter (
        (double) block / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
/* A player's own response, a decaying stereo noise of 1, 5 or 10 s at 48 kHz in 24 bits: reading
   and keeping it (off the message thread), the message thread's part, preparing it for the
   engines (the loader's part, resampling included) and what the state then weighs. */
void BM_LoadResponseFile (benchmark::State& state)
{
    const double seconds = (double) state.range (0);
    juce::TemporaryFile file (".wav");
    {
        juce::AudioBuffer<float> response (2, (int) (48000.0 * seconds));
        juce::Random random (11);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < response.getNumSamples(); ++n)
                response.setSample (ch, n, 0.5f * (random.nextFloat() - 0.5f) * std::exp (-2.0f * (float) n / 48000.0f));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (file.getFile().createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    auto processor = preparedProcessor (48000.0);

    double readMs = 0.0, messageMs = 0.0, prepareMs = 0.0;
    std::size_t stateBytes = 0, keptBytes = 0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto loaded = ResponseFiles::load (file.getFile());
        const auto read = juce::Time::getMillisecondCounterHiRes();
        processor->playLoadedResponse (loaded);
        const auto played = juce::Time::getMillisecondCounterHiRes();
        auto prepared = PreparedResponse::fromFile (loaded.file->audio, 48000.0);
        benchmark::DoNotOptimize (prepared);
        const auto done = juce::Time::getMillisecondCounterHiRes();
        readMs += read - start;
        messageMs += played - read;
        prepareMs += done - played;
        keptBytes = loaded.file->audio.getSize();
    }
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    stateBytes = saved.getSize();
    const auto runs = (double) state.iterations();
    state.counters["read_ms"] = readMs / runs;
    state.counters["message_thread_ms"] = messageMs / runs;
    state.counters["prepare_ms"] = prepareMs / runs;
    state.counters["kept_MB"] = (double) keptBytes / (1 << 20);
    state.counters["state_MB"] = (double) stateBytes / (1 << 20);
}

/** The process's resident memory in megabytes. */
double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1 << 20);
}

/* What each further instance adds to the process's memory, playing its response, before and
   after a change of response has rung out (the second engine set is given back then). */
void BM_InstanceMemory (benchmark::State& state)
{
    constexpr int instances = 4;
    double fresh = 0.0, changed = 0.0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<AudioPluginAudioProcessor>> processors;
        processors.push_back (preparedProcessor (48000.0)); // the first pays for what instances share
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto music = noise (block, 3);
        const auto play = [&] (AudioPluginAudioProcessor& p, int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < block; ++n)
                        buffer.setSample (ch, n, b < 8 ? 0.5f * music[(size_t) n] : 0.0f);
                p.processBlock (buffer, midi);
            }
        };
        play (*processors.front(), 16);
        const double before = residentMegabytes();
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (preparedProcessor (48000.0));
            play (*processors.back(), 16);
        }
        const double after = residentMegabytes();
        for (int i = 1; i <= instances; ++i)
        {
            // Rendered offline, so the change waits for the loader rather than for this thread's luck.
            processors[(size_t) i]->setNonRealtime (true);
            processors[(size_t) i]->selectResponse (5);
            play (*processors[(size_t) i], (int) (9.0 * 48000.0 / block)); // the old response rings out
        }
        juce::Thread::sleep (100); // the loader gives the spare sets back
        const double rungOut = residentMegabytes();
        fresh = (after - before) / instances;
        changed = (rungOut - before) / instances;
    }
    state.counters["MB_per_instance"] = fresh;
    state.counters["MB_per_instance_after_a_change"] = changed;
}

/* An instance playing a player's file at 48 kHz (1, 5 or 10 s; stereo or true stereo): its cost
   per block of music, and what it adds to the process's memory. */
void BM_FileInstance (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int seconds = (int) state.range (1);
    juce::TemporaryFile file (".wav");
    {
        juce::AudioBuffer<float> response (channels, 48000 * seconds);
        juce::Random random (5);
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < response.getNumSamples(); ++n)
                response.setSample (ch, n, 0.5f * (random.nextFloat() - 0.5f) * std::exp (-(float) n / 48000.0f));
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.getFile().createOutputStream().release(), 48000.0, (unsigned) channels, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    auto first = preparedProcessor (48000.0); // what instances share is paid for here
    const double before = residentMegabytes();
    auto processor = preparedProcessor (48000.0);
    processor->loadResponseFile (file.getFile());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto music = noise (block, 3);
    for (int b = 0; b < 1200; ++b) // until the file plays and the response before it has rung out
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, 0.5f * music[(size_t) n]);
        processor->processBlock (buffer, midi);
        if (b < 100)
            juce::Thread::sleep (2);
    }
    juce::Thread::sleep (100);
    const double after = residentMegabytes();

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, 0.5f * music[(size_t) n]);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_load_%"] = benchmark::Counter (
        (double) block / 48000.0 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["MB_for_the_instance"] = after - before;
    state.counters["true_stereo"] = processor->liveEngines().cross != nullptr ? 1.0 : 0.0;
    int parts = 0;
    for (const auto* part = &processor->liveEngines(); part != nullptr; part = part->later.get())
        ++parts;
    state.counters["parts"] = parts;
}

/* An idle instance: 64-sample blocks of silence at 48 kHz, long after the reverb has died away. */
void BM_IdleBlock (benchmark::State& state)
{
    constexpr int small = 64;
    constexpr double rate = 48000.0;
    auto processor = preparedProcessor (rate);
    processor->setPlayConfigDetails (2, 2, rate, small);
    processor->prepareToPlay (rate, small);
    const auto music = noise (small, 3);
    juce::AudioBuffer<float> buffer (2, small);
    juce::MidiBuffer midi;
    for (int b = 0; b < (int) (10.0 * rate / small); ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < small; ++n)
                buffer.setSample (ch, n, b < 32 ? 0.5f * music[(size_t) n] : 0.0f);
        processor->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime_load_%"] = benchmark::Counter (
        (double) small / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/* What a selector step or a preset's response costs the message thread while audio plays:
   the call returns once the change is asked for; the response is prepared on the loader. */
void BM_SelectResponse (benchmark::State& state)
{
    auto processor = preparedProcessor (48000.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi);

    int index = 0;
    for (auto _ : state)
        processor->selectResponse (index++ % (int) processor->impulseResponses.size());
}

/* What deleting an instance costs the message thread while its loader prepares a response
   (a host closing a session, or removing the plug-in, just after a change): the loader leaves
   its transforms unfinished rather than holding the deletion up. state.range (0) ms pass
   between the change and the deletion. */
void BM_DeleteWhileLoading (benchmark::State& state)
{
    int index = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = preparedProcessor (48000.0);
        processor->selectResponse (index++ % 2 == 0 ? 5 : 30);
        juce::Thread::sleep ((int) state.range (0));
        state.ResumeTiming();
        processor.reset();
    }
}
} // namespace

BENCHMARK (BM_SelectResponse)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DeleteWhileLoading)->ArgName ("ms after the change")->Arg (0)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond)->Iterations (8);
BENCHMARK (BM_IdleBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_InstanceMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_FileInstance)->ArgNames ({ "channels", "seconds" })->Args ({ 2, 1 })->Args ({ 2, 5 })->Args ({ 2, 10 })->Args ({ 4, 5 })->Args ({ 4, 10 })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LoadResponseFile)->ArgName ("seconds")->Arg (1)->Arg (5)->Arg (10)->Unit (benchmark::kMillisecond)->Iterations (4);

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "rate", "tail" })
    ->Args ({ 44100, 0 })
    ->Args ({ 44100, 1 })
    ->Args ({ 48000, 0 })
    ->Args ({ 96000, 0 })
    ->Args ({ 192000, 0 })
    ->Args ({ 192000, 1 })
    ->Args ({ 32000, 0 })
    ->Unit (benchmark::kMicrosecond);
