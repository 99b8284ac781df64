// driftcoil-soak: a long run of audio through the processor the way hostile hosts and
// sessions drive it: random block sizes (0–8192), every parameter automated at random
// every block, response changes and host-state restores between blocks, rate changes with
// a new prepareToPlay, and bursts of NaN, infinities and huge values in the input.
// Checks that every output sample stays finite and bounded, and that the reverb still
// rings at the end. Usage: driftcoil-soak [--seconds <audio seconds>] [--seed <n>]
// (scripts/soak.sh runs an hour; the test suite runs a minute).

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
/** Far above anything the chain can make from its input limit (+60 dBFS) and gains, far below
    what a runaway feedback or a blown-up filter reaches. */
constexpr float outputBound = 1.0e5f;

constexpr double rates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

struct Figures
{
    double audioSeconds = 0.0;
    long long blocks = 0, emptyBlocks = 0, rateChanges = 0, responseChanges = 0, stateRestores = 0, bursts = 0;
    float peak = 0.0f;
};

void fill (juce::AudioBuffer<float>& block, juce::Random& random, bool burst)
{
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f, 1.0e6f };
    const float level = random.nextFloat();
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int n = 0; n < block.getNumSamples(); ++n)
            block.setSample (ch, n, burst && random.nextInt (4) == 0 ? specials[random.nextInt (6)]
                                                                     : level * (random.nextFloat() * 2.0f - 1.0f));
}

/** Tail RMS 0.3–1.0 s after an impulse, fully wet with every parameter at a fixed setting,
    after a second of silence has let the glides and the decay rebuild settle. */
float impulseTail (AudioPluginAudioProcessor& p, double rate)
{
    const std::pair<const char*, float> settings[] = { { "Bypass", 0.0f },   { "Input Gain", 0.0f }, { "Output Gain", 0.0f },
                                                       { "Decay", 1.0f },    { "Mix", 1.0f },        { "Pre Delay", 0.0f },
                                                       { "Lowpass", 20000.0f }, { "Highpass", 20.0f }, { "Modulate", 1.0f },
                                                       { "HiFi", 0.0f },     { "Drive", 1.0f } };
    for (const auto& [id, value] : settings)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    const int second = (int) rate;
    juce::AudioBuffer<float> audio (2, 2 * second);
    audio.clear();
    audio.setSample (0, second, 0.5f);
    audio.setSample (1, second, 0.5f);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, juce::jmin (512, audio.getNumSamples() - start));
        p.processBlock (view, midi);
    }
    const int from = second + (int) (0.3 * rate);
    return audio.getRMSLevel (0, from, audio.getNumSamples() - from);
}

/** The soaked processor still reverberates like a fresh one with the same response. */
bool stillRings (AudioPluginAudioProcessor& p, double rate)
{
    // A host stopping and restarting: the tails of the last loud bursts are cleared, nothing else.
    p.releaseResources();
    p.prepareToPlay (rate, 512);

    auto fresh = std::make_unique<AudioPluginAudioProcessor>();
    fresh->setPlayConfigDetails (2, 2, rate, 512);
    fresh->prepareToPlay (rate, 512);
    // The response it plays: automation of "Response" reaches the engines at once, while the
    // record of it follows on the message thread, which this program never runs.
    const int playing = juce::roundToInt (p.responseParam->convertFrom0to1 (p.responseParam->getValue()));
    fresh->load_ir2 (p.impulseResponses[(size_t) juce::jlimit (0, (int) p.impulseResponses.size() - 1, playing)]);

    const float soaked = impulseTail (p, rate), reference = impulseTail (*fresh, rate);
    std::printf ("tail RMS 0.3-1.0 s after an impulse: %.1f dBFS (a fresh instance: %.1f dBFS)\n",
                 juce::Decibels::gainToDecibels (soaked, -200.0f), juce::Decibels::gainToDecibels (reference, -200.0f));
    return reference > 1.0e-5f && std::abs (juce::Decibels::gainToDecibels (soaked / reference)) < 3.0f;
}

int soak (double seconds, juce::int64 seed)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    auto& p = *processor;
    juce::Random random (seed);
    Figures figures;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    juce::MemoryBlock savedState;
    p.getStateInformation (savedState);

    double rate = 44100.0;
    double secondsAtThisRate = 0.0;
    auto parameters = p.getParameters();
    juce::AudioBuffer<float> storage (2, 8192);
    juce::MidiBuffer midi;

    p.setPlayConfigDetails (2, 2, rate, 512);
    p.prepareToPlay (rate, 512);
    p.load_ir2 (p.impulseResponses[0]);

    while (figures.audioSeconds < seconds)
    {
        // Now and then a new session rate, as when the host's audio device changes.
        if (secondsAtThisRate > 20.0 && random.nextInt (200) == 0)
        {
            rate = rates[random.nextInt ((int) std::size (rates))];
            p.releaseResources();
            p.setPlayConfigDetails (2, 2, rate, 512);
            p.prepareToPlay (rate, 512);
            secondsAtThisRate = 0.0;
            ++figures.rateChanges;
        }

        // Between blocks, on the message thread in a host: responses and restored states.
        const int event = random.nextInt (400);
        if (event == 0)
        {
            p.load_ir2 (p.impulseResponses[(size_t) random.nextInt ((int) p.impulseResponses.size())]);
            ++figures.responseChanges;
        }
        else if (event == 1)
        {
            p.setStateInformation (savedState.getData(), (int) savedState.getSize());
            ++figures.stateRestores;
        }
        else if (event == 2)
        {
            p.getStateInformation (savedState);
        }

        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());

        const int size = random.nextInt (8) == 0 ? random.nextInt (8193) : random.nextInt (1025);
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, size);
        const bool burst = random.nextInt (50) == 0;
        fill (block, random, burst);
        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < size; ++n)
            {
                const float x = block.getSample (ch, n);
                if (! std::isfinite (x) || std::abs (x) > outputBound)
                {
                    std::printf ("FAILED: sample %g at %.1f s of audio (rate %g, block %d)\n", (double) x,
                                 figures.audioSeconds, rate, size);
                    return 1;
                }
                figures.peak = std::max (figures.peak, std::abs (x));
            }

        figures.audioSeconds += size / rate;
        secondsAtThisRate += size / rate;
        ++figures.blocks;
        figures.emptyBlocks += size == 0 ? 1 : 0;
        figures.bursts += burst ? 1 : 0;
    }

    std::printf ("%.0f s of audio in %.1f s: %lld blocks (%lld empty), %lld rate changes, %lld response changes, "
                 "%lld state restores, %lld NaN/inf bursts, output peak %.1f dBFS\n",
                 figures.audioSeconds, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, figures.blocks,
                 figures.emptyBlocks, figures.rateChanges, figures.responseChanges, figures.stateRestores, figures.bursts,
                 juce::Decibels::gainToDecibels (figures.peak, -200.0f));

    if (! stillRings (p, rate))
    {
        std::printf ("FAILED: the reverb no longer rings\n");
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    juce::int64 seed = 1;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seed") == 0)
            seed = std::atoll (argv[i + 1]);
        else
        {
            std::fprintf (stderr, "usage: driftcoil-soak [--seconds <audio seconds>] [--seed <n>]\n");
            return 2;
        }
    }

    // Processors create their user preset folder: keep it away from the real one.
    char homeTemplate[] = "/tmp/driftcoil-soak-home-XXXXXX";
    const char* home = mkdtemp (homeTemplate);
    if (home == nullptr)
        return 2;
    setenv ("HOME", home, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = soak (seconds, seed);
    }
    juce::File (home).deleteRecursively();
    std::printf ("%d passed, %d failed\n", result == 0 ? 1 : 0, result == 0 ? 0 : 1);
    return result;
}
