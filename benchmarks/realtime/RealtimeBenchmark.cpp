// Real-time behaviour, measured the way it matters on stage: the built bundle hosted as a DAW
// hosts it, every call timed at small host buffers; then the stereo convolution engines
// against their peers on the same response.
//
//   driftcoil_realtime_benchmark [--bundle PATH] [--seconds S] [--peers-only] [--host-only] [--phases]
//                                [--rate HZ] [--buffer N]   (one row of the hosted table)
//                                [--back-to-back]           (peers called without pause: warm caches)
//   driftcoil_realtime_benchmark --idle [--seconds S]       (an idle instance, S returns from silence)

#include "HostedState.h"
#include "PluginProcessor.h"
#include "engine/ResponseEngines.h"

#include <BinaryData.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#if DRIFTCOIL_HAVE_ZITA
 #include <zita-convolver.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** Only our own engines in the peer table (quick comparisons of their schedules). */
bool enginesOnly = false;

/** Peers called back to back instead of at real-time pace: their arithmetic with warm caches. */
bool backToBack = false;

/** Also show where in the engines' block the slowest calls fall. */
bool showPhases = false;

/** Only this host rate and buffer size in the hosted table, when given (0: all). */
double onlyRate = 0.0;
int onlyBuffer = 0;

/** True when this thread runs with real-time priority, as a host's audio thread does. */
bool realtimeThread = false;

/** Asks for the real-time scheduling a host gives its audio thread, so other work on the
    machine (builds) preempts the calls less; without the right to it the figures include more
    of the machine's own outliers. */
void becomeAudioThread()
{
    sched_param param {};
    param.sched_priority = 70;
    realtimeThread = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Durations of every call of one run, in microseconds. */
struct CallTimes
{
    std::vector<double> micros;
    double cpuSeconds = 0.0;

    double quantile (double q) const
    {
        auto sorted = micros;
        std::sort (sorted.begin(), sorted.end());
        return sorted[(size_t) std::min ((double) sorted.size() - 1, q * (double) sorted.size())];
    }
    double mean() const
    {
        double sum = 0;
        for (auto m : micros)
            sum += m;
        return sum / (double) micros.size();
    }
    double worst() const { return *std::max_element (micros.begin(), micros.end()); }
    int over (double limit) const { return (int) std::count_if (micros.begin(), micros.end(), [&] (double m) { return m > limit; }); }
};

/** Untimed seconds before every timed run of a convolution: longer than the 4.6 s response, so
    that every partition's products are running (an engine may skip those that would pair
    with input from before its first block). */
constexpr double warmUpSeconds = 5.0;

int warmUpCallsFor (double rate, int bufferSize) { return (int) (warmUpSeconds * rate) / bufferSize; }

/** Times `calls` calls of `call` (which processes one host buffer), after `warmUpCalls` untimed
    ones; `pace`, when given, runs untimed before every call (to wait for its turn in real time). */
CallTimes timeCalls (int warmUpCalls, int calls, const std::function<void (int)>& call, const std::function<void (int)>& pace = {})
{
    for (int i = 0; i < warmUpCalls; ++i)
    {
        if (pace)
            pace (i);
        call (i);
    }

    CallTimes times;
    times.micros.reserve ((size_t) calls);
    const double cpuStart = processCpuSeconds();
    for (int i = 0; i < calls; ++i)
    {
        if (pace)
            pace (warmUpCalls + i);
        const auto start = Clock::now();
        call (warmUpCalls + i);
        times.micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }
    times.cpuSeconds = processCpuSeconds() - cpuStart;
    return times;
}

/** Waits before call i until its turn comes in real time, one host buffer's period after the
    previous one, as a host's audio callback does (so every engine meets the caches the machine
    leaves it between calls). */
std::function<void (int)> realTimePace (int bufferSize, double rate)
{
    if (backToBack)
        return {};
    const auto period = std::chrono::duration<double> (bufferSize / rate);
    const auto begin = Clock::now();
    return [period, begin] (int i) { std::this_thread::sleep_until (begin + std::chrono::duration_cast<Clock::duration> (period * i)); };
}

/** Ten seconds (or as asked) of the same stereo noise for every run. */
juce::AudioBuffer<float> noiseBlock (int length)
{
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (1234);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < length; ++n)
            audio.setSample (ch, n, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return audio;
}

//==============================================================================
int indexOfResponse (const juce::String& name)
{
    int index = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String file (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));
        if (! file.endsWith (".wav"))
            continue;
        if (file.dropLastCharacters (4) == name)
            return index;
        ++index;
    }
    return -1;
}

std::unique_ptr<juce::AudioPluginInstance> hostBundle (const juce::File& bundle, double rate, int bufferSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, bufferSize, error);
    if (instance == nullptr)
        std::fprintf (stderr, "cannot host %s: %s\n", bundle.getFullPathName().toRawUTF8(), error.toRawUTF8());
    return instance;
}

bool selectResponse (juce::AudioPluginInstance& instance, int index)
{
    auto state = HostedState::read (instance);
    auto xml = state ? juce::AudioProcessor::getXmlFromBinary (state->getData(), (int) state->getSize()) : nullptr;
    if (xml == nullptr)
        return false;
    xml->setAttribute (AudioPluginAudioProcessor::selected_ir, index);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    HostedState::write (instance, blob);
    return true;
}

void printCallTableHeader (const char* title, double seconds)
{
    std::printf ("\n%s\n", title);
    std::printf ("Response HR-12, %.0f s of noise per row, every call timed (µs).\n\n", seconds);
    std::printf ("| rate | host buffer (deadline) | mean | median | p99 | p99.9 | max | p99 / median | p99.9 / deadline | calls over 25 %% of deadline | CPU |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|\n");
}

/** The slowest 0.1 % of calls by where they start in the engines' 512-sample block (in host
    samples; the decay rebuild's step is 128 engine samples), so lumps show as one phase. */
void printSlowestPhases (const CallTimes& times, double rate, int bufferSize)
{
    const int span = 512 * AudioPluginAudioProcessor::engineDecimationFor (rate) / AudioPluginAudioProcessor::engineUpsamplingFor (rate);
    const double threshold = times.quantile (0.999);
    std::map<int, std::pair<int, double>> phases; // phase -> (calls, slowest)
    for (size_t i = 0; i < times.micros.size(); ++i)
        if (times.micros[i] >= threshold)
        {
            // The timed calls follow the warm-up's untimed ones.
            const auto start = (i + (size_t) warmUpCallsFor (rate, bufferSize)) * (size_t) bufferSize;
            auto& entry = phases[(int) (start % (size_t) span)];
            ++entry.first;
            entry.second = std::max (entry.second, times.micros[i]);
        }
    std::printf ("    slowest 0.1 %% by phase in the %d-sample block:", span);
    for (const auto& [phase, entry] : phases)
        std::printf (" %d: %d (%.0f µs)", phase, entry.first, entry.second);
    std::printf ("\n");

    // The median call at each phase of the tail's large blocks (four engine blocks): work
    // that lands on one phase every time shows here, however small.
    const int largeSpan = 4 * span;
    std::map<int, std::vector<double>> byPhase;
    for (size_t i = 0; i < times.micros.size(); ++i)
        byPhase[(int) (((i + (size_t) warmUpCallsFor (rate, bufferSize)) * (size_t) bufferSize) % (size_t) largeSpan)].push_back (times.micros[i]);
    std::printf ("    median by phase in the %d-sample block:", largeSpan);
    for (auto& [phase, micros] : byPhase)
    {
        std::nth_element (micros.begin(), micros.begin() + (long) micros.size() / 2, micros.end());
        std::printf (" %d: %.0f", phase, micros[micros.size() / 2]);
    }
    std::printf ("\n");
}

/** A fixed chain of arithmetic that touches no memory: its calls' spread is the machine's own. */
float fixedWork (int steps)
{
    float x = 0.5f;
    for (int i = 0; i < steps; ++i)
        x = x * 0.999f + 1.0e-4f;
    return x;
}

volatile float fixedWorkSink = 0.0f;

/** Steps of fixedWork that take about `micros` µs now (the fastest of several tries). */
int fixedWorkStepsFor (double micros)
{
    constexpr int probe = 100000;
    double best = 1.0e30;
    for (int i = 0; i < 20; ++i)
    {
        const auto start = Clock::now();
        fixedWorkSink = fixedWork (probe);
        best = std::min (best, std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }
    return std::max (1, (int) (micros / best * probe));
}

/** Prints the machine's row under one of ours: the same number of calls, each a fixed amount of
    arithmetic as long as our median call, timed the same way. Whatever spread it shows, every
    workload on this machine has; ours is what comes on top. */
void printMachineRow (int calls, int bufferSize, double rate, double ourMedian)
{
    const int steps = fixedWorkStepsFor (ourMedian);
    const auto times = timeCalls (calls / 10, calls, [&] (int) { fixedWorkSink = fixedWork (steps); });
    const double deadline = 1.0e6 * bufferSize / rate;
    const double median = times.quantile (0.5);
    std::printf ("| machine: fixed work | %d (%.0f µs) | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f %% | %d of %d | |\n",
                 bufferSize, deadline, times.mean(), median, times.quantile (0.99), times.quantile (0.999), times.worst(),
                 times.quantile (0.99) / median, 100.0 * times.quantile (0.999) / deadline, times.over (0.25 * deadline), calls);
}

/** Times every processBlock of `processor` over `seconds` of noise and prints one row. */
void timeProcessor (juce::AudioProcessor& processor, double rate, int bufferSize, double seconds, const char* label = "", bool machineRow = false)
{
    const int calls = (int) (seconds * rate) / bufferSize;
    const auto input = noiseBlock (calls * bufferSize);
    juce::AudioBuffer<float> buffer (2, bufferSize);
    juce::MidiBuffer midi;
    auto call = [&] (int i)
    {
        const int start = (i % calls) * bufferSize;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, start, bufferSize);
        processor.processBlock (buffer, midi);
    };

    const auto times = timeCalls (warmUpCallsFor (rate, bufferSize), calls, call);
    const double deadline = 1.0e6 * bufferSize / rate;
    const double median = times.quantile (0.5);
    std::printf ("| %.0f kHz%s | %d (%.0f µs) | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f %% | %d of %d | %.1f %% |\n",
                 rate / 1000.0, label, bufferSize, deadline, times.mean(), median, times.quantile (0.99),
                 times.quantile (0.999), times.worst(), times.quantile (0.99) / median,
                 100.0 * times.quantile (0.999) / deadline, times.over (0.25 * deadline), calls,
                 100.0 * times.cpuSeconds / (calls * bufferSize / rate));
    if (machineRow)
        printMachineRow (calls, bufferSize, rate, median);
    if (showPhases)
        printSlowestPhases (times, rate, bufferSize);
    std::fflush (stdout);
}

/** Waits (at most 30 s) until the process's other threads are idle, as a session is once its
    plug-ins have loaded. */
void waitUntilProcessIsIdle()
{
    for (int i = 0; i < 120; ++i)
    {
        const double before = processCpuSeconds();
        juce::Thread::sleep (250);
        if (processCpuSeconds() - before < 0.025)
            return;
    }
}

/** The hosted bundle, response "HR-12", noise: every processBlock timed. */
void benchmarkHostedBundle (const juce::File& bundle, double seconds)
{
    printCallTableHeader (("Hosted bundle: " + bundle.getFullPathName()).toRawUTF8(), seconds);
    const int response = indexOfResponse ("HR-12");
    // One instance stays loaded throughout, as in a session, so the bundle's one-time work
    // happens once and before any timing.
    const auto resident = hostBundle (bundle, 48000.0, 512);
    waitUntilProcessIsIdle();
    // A buffer asked for on the command line is timed even if the table has no row for it.
    const auto buffers = onlyBuffer > 0 ? std::vector<int> { onlyBuffer } : std::vector<int> { 32, 64 };
    for (double rate : { 48000.0, 96000.0 })
        for (int bufferSize : buffers)
        {
            if (onlyRate > 0.0 && rate != onlyRate)
                continue;
            auto instance = hostBundle (bundle, rate, bufferSize);
            if (instance == nullptr)
                return;
            instance->enableAllBuses();
            instance->setPlayConfigDetails (2, 2, rate, bufferSize);
            if (response < 0 || ! selectResponse (*instance, response))
                std::fprintf (stderr, "could not select HR-12\n");
            instance->prepareToPlay (rate, bufferSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            waitUntilProcessIsIdle();
            timeProcessor (*instance, rate, bufferSize, seconds, "", true);
            instance->releaseResources();
        }
}

/** The hosted bundle idle at 48 kHz / 64: every call of long silence timed once the reverb has
    died away, and the first call after the input comes back, over many returns, beside the
    p99 of calls on noise. */
void benchmarkIdle (const juce::File& bundle, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int bufferSize = 64;
    std::printf ("\nHosted bundle idle: %s\nResponse HR-12, 48 kHz / 64; silence after a burst, long enough for the reverb to die away.\n\n",
                 bundle.getFullPathName().toRawUTF8());
    auto instance = hostBundle (bundle, rate, bufferSize);
    if (instance == nullptr)
        return;
    instance->enableAllBuses();
    instance->setPlayConfigDetails (2, 2, rate, bufferSize);
    const int response = indexOfResponse ("HR-12");
    if (response < 0 || ! selectResponse (*instance, response))
        std::fprintf (stderr, "could not select HR-12\n");
    instance->prepareToPlay (rate, bufferSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    waitUntilProcessIsIdle();

    const auto music = noiseBlock ((int) rate);
    juce::AudioBuffer<float> buffer (2, bufferSize);
    juce::MidiBuffer midi;
    int musicPosition = 0;
    auto play = [&] (bool silent)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (silent)
                buffer.clear (ch, 0, bufferSize);
            else
                buffer.copyFrom (ch, 0, music, ch, musicPosition, bufferSize);
        musicPosition = (musicPosition + bufferSize) % (music.getNumSamples() - bufferSize);
        const auto start = Clock::now();
        instance->processBlock (buffer, midi);
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    };
    const int callsPerSecond = (int) rate / bufferSize;
    // Long enough after the input stops for the response, every line and the chain to settle.
    const int settleCalls = 12 * callsPerSecond;

    CallTimes onNoise, idle, firstAfter;
    const int returns = juce::jmax (1, (int) seconds);
    for (int r = 0; r < returns; ++r)
    {
        for (int i = 0; i < callsPerSecond; ++i)
            onNoise.micros.push_back (play (false));
        for (int i = 0; i < settleCalls; ++i)
            play (true);
        const double cpuStart = processCpuSeconds();
        for (int i = 0; i < callsPerSecond; ++i)
            idle.micros.push_back (play (true));
        idle.cpuSeconds += processCpuSeconds() - cpuStart;
        firstAfter.micros.push_back (play (false));
    }
    std::printf ("| calls | count | mean | median | p99 | max | CPU |\n|---|---|---|---|---|---|---|\n");
    std::printf ("| on noise | %zu | %.2f | %.2f | %.2f | %.2f | |\n", onNoise.micros.size(), onNoise.mean(), onNoise.quantile (0.5),
                 onNoise.quantile (0.99), onNoise.worst());
    std::printf ("| idle | %zu | %.2f | %.2f | %.2f | %.2f | %.3f %% |\n", idle.micros.size(), idle.mean(), idle.quantile (0.5),
                 idle.quantile (0.99), idle.worst(), 100.0 * idle.cpuSeconds / ((double) idle.micros.size() * bufferSize / rate));
    std::printf ("| first after silence | %zu | %.2f | %.2f | %.2f | %.2f | |\n", firstAfter.micros.size(), firstAfter.mean(),
                 firstAfter.quantile (0.5), firstAfter.quantile (0.99), firstAfter.worst());
    std::fflush (stdout);
    instance->releaseResources();
}

/** The processor built into this program, both tail schedules side by side (the
    hosted rows show the same code through the plug-in's wrapper). */
void benchmarkSchedules (double seconds)
{
    printCallTableHeader ("Processor in this program: tail work spread, and all in the completing call", seconds);
    for (double rate : { 48000.0, 96000.0 })
        for (int bufferSize : { 32, 64 })
            for (bool spread : { true, false })
            {
                auto processor = std::make_unique<AudioPluginAudioProcessor>();
                processor->spreadTailWork = spread;
                processor->setPlayConfigDetails (2, 2, rate, bufferSize);
                processor->prepareToPlay (rate, bufferSize);
                processor->load_ir2 (processor->impulseResponses.at ((size_t) indexOfResponse ("HR-12")));
                timeProcessor (*processor, rate, bufferSize, seconds, spread ? " spread" : " block");
            }
}

//==============================================================================
constexpr int responseLength = (int) AudioPluginAudioProcessor::maxResponseLength;
constexpr double peerRate = 48000.0;

/** HR-12 at 48 kHz, cut or padded to the 219,136 samples the engines hold. */
juce::AudioBuffer<float> peerResponse()
{
    juce::AudioBuffer<float> response (2, responseLength);
    response.clear();
    const int index = indexOfResponse ("HR-12");
    int found = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        if (! juce::String (BinaryData::getNamedResourceOriginalFilename (name)).endsWith (".wav") || found++ != index)
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        if (reader != nullptr)
            reader->read (&response, 0, (int) std::min<juce::int64> (responseLength, reader->lengthInSamples), 0, true, true);
    }
    return response;
}

struct PeerResult
{
    const char* name;
    int bufferSize;
    CallTimes times;
    int frames;
    juce::String note;
};

/** Our engines exactly as the processor runs them at 48 kHz: one ResponseEngines set (the
    head's input spectrum shared with the tail, the right tail staggered and its lookahead),
    fed in the processor's runs of at most 64 samples. With `movingDecay` the decay rebuild's
    partition writes are replayed as the processor makes them while "Decay" sweeps from 1 to
    0 and back every 4 s, so every step rewrites its partitions. */
PeerResult runOurs (const juce::AudioBuffer<float>& response, const juce::AudioBuffer<float>& input, int bufferSize,
                    bool spread = true, bool movingDecay = false)
{
    using Processor = AudioPluginAudioProcessor;
    auto engines = std::make_unique<ResponseEngines>();
    PreparedResponse prepared;
    prepared.samples = response;
    prepared.count = responseLength;
    prepared.hostRate = peerRate;
    engines->install (prepared);
    engines->setTailLookahead (spread ? Processor::tailLookaheadFor (peerRate) : 0);

    constexpr int run = 64;
    alignas (16) std::array<float, run> headL, headR, tailL, tailR;
    std::uint64_t decayPosition = 0, engineSample = 0;
    float envelope = 1.0f;
    const int calls = input.getNumSamples() / bufferSize;
    auto call = [&] (int i)
    {
        const int start = (i % calls) * bufferSize;
        if (movingDecay)
        {
            // The processor's rebuild: one step of four partitions every 128 samples, all of a
            // call's steps before its samples, at the call's Decay.
            const double sweep = std::fmod ((double) engineSample / (4.0 * peerRate), 2.0);
            const float decay = (float) (sweep < 1.0 ? 1.0 - sweep : sweep - 1.0);
            const float factor = expf ((decay - 1.0f) / 8000.0f);
            for (int n = 0; n < bufferSize; ++n)
            {
                if (decayPosition % Processor::decayStepLength == 0)
                    engines->writeDecayStep ((std::size_t) (decayPosition / Processor::decayStepLength), envelope, factor);
                if (++decayPosition == Processor::decayCycleLength)
                {
                    decayPosition = 0;
                    envelope = 1.0f;
                }
            }
        }
        for (int done = 0; done < bufferSize; done += run)
        {
            const int count = std::min (run, bufferSize - done);
            std::copy_n (input.getReadPointer (0, start + done), count, headL.data());
            std::copy_n (input.getReadPointer (1, start + done), count, headR.data());
            std::copy_n (headL.data(), count, tailL.data());
            std::copy_n (headR.data(), count, tailR.data());
            engines->processAll (headL.data(), headR.data(), tailL.data(), tailR.data(), (std::size_t) count);
        }
        engineSample += (std::uint64_t) bufferSize;
    };
    const char* name = movingDecay ? "Driftcoil engines, Decay sweeping (every rebuild step rewrites)"
                     : spread      ? "Driftcoil engines as the processor runs them (head 4 × 512; tail 7 × 512 + 14 × 2,048 + 12 × 16,384, spread)"
                                   : "Driftcoil engines, tail work in the completing call";
    return { name, bufferSize, timeCalls (warmUpCallsFor (peerRate, bufferSize), calls, call, realTimePace (bufferSize, peerRate)),
             calls * bufferSize, {} };
}

/** juce::dsp::Convolution, in the mode given, on the same response. */
PeerResult runJuce (const char* name, std::unique_ptr<juce::dsp::Convolution> convolution,
                    const juce::AudioBuffer<float>& response, const juce::AudioBuffer<float>& input, int bufferSize)
{
    convolution->prepare ({ peerRate, (juce::uint32) bufferSize, 2 });
    juce::AudioBuffer<float> copy (response);
    convolution->loadImpulseResponse (std::move (copy), peerRate, juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> out (2, bufferSize);
    auto call = [&] (int)
    {
        juce::dsp::AudioBlock<float> block (out);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
    };
    // The response is installed from a background thread; wait for it and its cross-fade.
    for (int tries = 0; tries < 1000 && convolution->getCurrentIRSize() < responseLength; ++tries)
    {
        out.clear();
        call (0);
        juce::Thread::sleep (10);
    }
    for (int i = 0; i < (int) peerRate / bufferSize; ++i)
        call (i);

    const int calls = input.getNumSamples() / bufferSize;
    auto timed = [&] (int i)
    {
        const int start = (i % calls) * bufferSize;
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, input, ch, start, bufferSize);
        call (i);
    };
    PeerResult result { name, bufferSize, timeCalls (warmUpCallsFor (peerRate, bufferSize), calls, timed, realTimePace (bufferSize, peerRate)),
                        calls * bufferSize, {} };
    if (convolution->getCurrentIRSize() < responseLength)
        result.note = "response not installed";
    result.note << "latency " << convolution->getLatency();
    return result;
}

#if DRIFTCOIL_HAVE_ZITA
/** zita-convolver: left to left and right to right, partitions minPart … maxPart. zita runs
    its minimum partition in the calling thread and every larger one in a worker thread of its
    own (SCHED_FIFO just below the caller where we have real-time priority). The calls never wait
    for the workers: the mean counts the CPU time of every thread of the process, the calls only the
    caller's share. A host buffer below the minimum partition is gathered (latency minPart);
    a larger one runs several of zita's cycles. */
PeerResult runZita (const char* name, int minPart, int maxPart, const juce::AudioBuffer<float>& response,
                    const juce::AudioBuffer<float>& input, int bufferSize)
{
    auto zita = std::make_unique<Convproc>();
    zita->set_options (Convproc::OPT_VECTOR_MODE);
    const int quantum = minPart;
    if (zita->configure (2, 2, (uint32_t) responseLength, (uint32_t) quantum, (uint32_t) minPart, (uint32_t) maxPart, 0.5f) != 0)
        return { name, bufferSize, {}, 0, "configure failed" };
    for (int ch = 0; ch < 2; ++ch)
        zita->impdata_create ((uint32_t) ch, (uint32_t) ch, 1, const_cast<float*> (response.getReadPointer (ch)), 0, responseLength);
    if (zita->start_process (realtimeThread ? 60 : 0, realtimeThread ? SCHED_FIFO : SCHED_OTHER) != 0)
        return { name, bufferSize, {}, 0, "start_process failed" };

    const int calls = input.getNumSamples() / bufferSize;
    int gathered = 0, late = 0;
    juce::AudioBuffer<float> out (2, bufferSize);
    auto call = [&] (int i)
    {
        const int start = (i % calls) * bufferSize;
        for (int done = 0; done < bufferSize;)
        {
            const int count = std::min (bufferSize - done, quantum - gathered);
            for (int ch = 0; ch < 2; ++ch)
            {
                std::copy_n (input.getReadPointer (ch, start + done), count, zita->inpdata ((uint32_t) ch) + gathered);
                std::copy_n (zita->outdata ((uint32_t) ch) + gathered, count, out.getWritePointer (ch, done));
            }
            gathered += count;
            done += count;
            if (gathered == quantum)
            {
                gathered = 0;
                if (zita->process (false) & Convproc::FL_LATE)
                    ++late;
            }
        }
    };
    PeerResult result { name, bufferSize, timeCalls (warmUpCallsFor (peerRate, bufferSize), calls, call, realTimePace (bufferSize, peerRate)),
                        calls * bufferSize, {} };
    zita->stop_process();
    int waited = 0;
    while (! zita->check_stop() && waited++ < 2000)
        juce::Thread::sleep (1);
    // Paced without waiting, a worker may miss the request to end: it then sleeps on, unused,
    // and the convolver is left to it rather than destroyed under it.
    if (zita->check_stop())
        zita->cleanup();
    else
        zita.release();
    result.note << "latency " << std::max (quantum, bufferSize) << ", real-time pace, late cycles " << late;
    return result;
}
#endif

void benchmarkPeers (double seconds)
{
    std::printf ("\nPeers: stereo convolution with the same 219,136-sample response (HR-12, 48 kHz), %.0f s of noise.\n", seconds);
    std::printf ("Mean is CPU time of the whole process per stereo frame (worker threads included); calls in µs.\n");
    if (backToBack)
        std::printf ("Every engine's calls follow one another without a pause (warm caches: the arithmetic).\n");
    else
        std::printf ("Every engine's calls come at real-time pace (one buffer's period apart, the thread asleep between\n"
                     "them, as a host's callback).\n");
    std::printf ("Ours and JUCE's run wholly in the calling thread; zita runs its larger partitions in worker\n"
                 "threads, whose time counts in the mean but not in the calls.\n\n");
    const auto response = peerResponse();
    std::printf ("Response level: %.1f dBFS RMS over its 219,136 samples.\n\n",
                 juce::Decibels::gainToDecibels (response.getRMSLevel (0, 0, responseLength), -200.0f));
    std::printf ("| engine | host buffer | mean ns / frame | × ours | median call | p99 call | worst call | notes |\n");
    std::printf ("|---|---|---|---|---|---|---|---|\n");
    const auto input = noiseBlock ((int) (seconds * peerRate) / 512 * 512);

    for (int bufferSize : { 512, 64 })
    {
        std::vector<PeerResult> results;
        results.push_back (runOurs (response, input, bufferSize));
        results.push_back (runOurs (response, input, bufferSize, false));
        results.push_back (runOurs (response, input, bufferSize, true, true));
        if (! enginesOnly)
        {
#if DRIFTCOIL_HAVE_ZITA
            results.push_back (runZita ("zita-convolver uniform 512, vector mode, calling thread", 512, 512, response, input, bufferSize));
            results.push_back (runZita ("zita-convolver non-uniform 512 … 8,192 (same minimum partition as ours)", 512, Convproc::MAXPART, response, input, bufferSize));
            results.push_back (runZita ("zita-convolver non-uniform 64 … 8,192", 64, Convproc::MAXPART, response, input, bufferSize));
#endif
            results.push_back (runJuce ("juce::dsp::Convolution default", std::make_unique<juce::dsp::Convolution>(), response, input, bufferSize));
            results.push_back (runJuce ("juce::dsp::Convolution NonUniform{512}",
                                        std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { 512 }),
                                        response, input, bufferSize));
        }

        const double ours = 1.0e9 * results[0].times.cpuSeconds / results[0].frames;
        for (const auto& r : results)
        {
            if (r.frames == 0)
            {
                std::printf ("| %s | %d | – | – | – | – | – | %s |\n", r.name, bufferSize, r.note.toRawUTF8());
                continue;
            }
            const double mean = 1.0e9 * r.times.cpuSeconds / r.frames;
            std::printf ("| %s | %d | %.0f | %.2f | %.1f | %.1f | %.1f | %s |\n", r.name, r.bufferSize, mean, mean / ours,
                         r.times.quantile (0.5), r.times.quantile (0.99), r.times.worst(), r.note.toRawUTF8());
            std::fflush (stdout);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File bundle (DRIFTCOIL_BENCHMARK_BUNDLE);
    double seconds = 10.0;
    bool host = true, peers = true, schedules = false, idle = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--bundle" && i + 1 < argc)
            bundle = juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--peers-only")
            host = false;
        else if (arg == "--host-only")
            peers = false;
        else if (arg == "--schedules")
            schedules = true, host = peers = false;
        else if (arg == "--rate" && i + 1 < argc)
            onlyRate = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--buffer" && i + 1 < argc)
            onlyBuffer = juce::String (argv[++i]).getIntValue();
        else if (arg == "--phases")
            showPhases = true;
        else if (arg == "--idle")
            idle = true, host = peers = false;
        else if (arg == "--back-to-back")
            backToBack = true;
        else if (arg == "--engines-only")
            host = false, enginesOnly = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--bundle PATH] [--seconds S] [--host-only | --peers-only | --engines-only | --schedules | --idle] [--phases] [--back-to-back] [--rate HZ] [--buffer N]\n", argv[0]);
            return 2;
        }
    }
    // Calls back to back never sleep: under real-time priority the kernel would stop the
    // thread for 50 ms of every second (its real-time throttling), which is no engine's cost.
    if (! backToBack)
        becomeAudioThread();
    // As a host's audio callback (and our processBlock) runs: denormals flushed to zero, for
    // every engine alike; zita's worker threads inherit it.
    const juce::ScopedNoDenormals noDenormals;
    std::printf ("Calling thread: %s\n", realtimeThread ? "SCHED_FIFO priority 70" : "normal scheduling (no real-time priority)");
    if (host)
        benchmarkHostedBundle (bundle, seconds);
    if (schedules)
        benchmarkSchedules (seconds);
    if (idle)
        benchmarkIdle (bundle, seconds);
    if (peers)
        benchmarkPeers (seconds);
    return 0;
}
