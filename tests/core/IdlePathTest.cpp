// Once a silent input has settled, the processor skips the engines and the chain's per-sample
// work. Whatever it gives, before, during and after, must be exactly what running them
// throughout gives: the same bits when the input comes back.

#include "support/Noise.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** What happens part-way through the silence, once the instance has gone idle. */
enum class Event
{
    none,
    decayChange,     // the engines' partitions are rewritten while they are skipped
    mixChange,       // a glide starts: the chain runs until it has settled again
    preDelayChange,
    tinyInput,       // one sample of 1e-30 is signal
    denormalInput,   // one sample of 1e-40, which the chain's arithmetic reads as zero
    negativeZero,    // −0.0 is not taken for silence at the input
    responseChange
};

struct IdleCase
{
    const char* name;
    double rate;
    /** Block sizes in turn. */
    std::vector<int> blocks;
    bool modulate, hifi;
    float preDelayMs, drive;
    Event event;
    /** A response that is silent but for one echo near its end, instead of the default one:
        the engines give exact zeros for seconds while the echo is still to come. */
    bool lateEcho = false;
};

struct Render
{
    juce::AudioBuffer<float> audio;
    /** Idle blocks before the event, after it, and in all. */
    std::uint64_t idleBeforeEvent = 0, idleAfterEvent = 0;
};

constexpr double burstSeconds = 0.3, eventSeconds = 7.5, resumeSeconds = 9.0, totalSeconds = 9.6;

Render render (const IdleCase& c, bool skip)
{
    juce::AudioBuffer<float> echo (2, (int) (4.5 * 44100.0));
    echo.clear();
    echo.setSample (0, (int) (4.4 * 44100.0), 0.5f);
    echo.setSample (1, (int) (4.4 * 44100.0) + 1, 0.5f);
    const SyntheticResponse lateEcho (echo);
    ProcessorHarness h;
    h->skipWhenIdle = skip;
    h.set ("Modulate", c.modulate ? 1.0f : 0.0f);
    h.set ("HiFi", c.hifi ? 1.0f : 0.0f);
    h.set ("Pre Delay", c.preDelayMs);
    h.set ("Drive", c.drive);
    h.set ("Mix", 0.5f);
    h.prepare (c.rate, 2, c.blocks.front());
    if (c.lateEcho)
        h->load_ir2 (lateEcho.raw());
    // A response change lands at the block it is asked for only in an offline render.
    h->setNonRealtime (c.event == Event::responseChange);

    const int length = (int) (totalSeconds * c.rate);
    const int burstEnd = (int) (burstSeconds * c.rate), resume = (int) (resumeSeconds * c.rate);
    const int eventAt = (int) (eventSeconds * c.rate);
    const auto left = noise ((std::size_t) length, 5), right = noise ((std::size_t) length, 6);
    Render result { juce::AudioBuffer<float> (2, length) };
    auto& audio = result.audio;
    audio.clear();
    for (int n = 0; n < length; ++n)
        if (n < burstEnd || n >= resume)
        {
            audio.setSample (0, n, 0.25f * left[(size_t) n]);
            audio.setSample (1, n, 0.25f * right[(size_t) n]);
        }
    if (c.event == Event::tinyInput)
        audio.setSample (0, eventAt, 1e-30f);
    if (c.event == Event::denormalInput)
        audio.setSample (1, eventAt, 1e-40f);
    if (c.event == Event::negativeZero)
        audio.setSample (0, eventAt, -0.0f);

    juce::MidiBuffer midi;
    bool eventDone = false;
    for (int start = 0, b = 0; start < length; ++b)
    {
        if (! eventDone && start >= eventAt)
        {
            eventDone = true;
            result.idleBeforeEvent = h->idleBlocks();
            if (c.event == Event::decayChange)
                h.set ("Decay", 0.4f);
            if (c.event == Event::mixChange)
                h.set ("Mix", 0.8f);
            if (c.event == Event::preDelayChange)
                h.set ("Pre Delay", c.preDelayMs + 20.0f);
            if (c.event == Event::responseChange)
                h->selectResponse (7);
        }
        const int count = juce::jmin (c.blocks[(size_t) b % c.blocks.size()], length - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, count);
        h->processBlock (view, midi);
        start += count;
        if (start >= resume && result.idleAfterEvent == 0)
            result.idleAfterEvent = h->idleBlocks() - result.idleBeforeEvent;
    }
    return result;
}

/** True if the processor flushes denormals to zero as the plug-in asks it to. */
bool denormalsFlushToZero()
{
    const juce::ScopedNoDenormals noDenormals;
    volatile float tiny = 1.0e-40f;
    return tiny * 0.5f == 0.0f;
}

/** The first sample at which two renders differ in any bit, or −1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    for (int n = 0; n < a.getNumSamples(); ++n)
        if (std::memcmp (a.getReadPointer (channel) + n, b.getReadPointer (channel) + n, sizeof (float)) != 0)
            return n;
    return -1;
}
} // namespace

TEST (IdlePath, SilenceThenSignalIsBitIdenticalToRunningTheChainThroughout)
{
    const IdleCase cases[] = {
        { "48 kHz / 64, modulated", 48000.0, { 64 }, true, false, 0.0f, 1.0f, Event::none },
        { "44.1 kHz / 512, an echo 4.4 s late", 44100.0, { 512 }, true, false, 0.0f, 1.0f, Event::none, true },
        { "48 kHz, ragged blocks, HiFi and drive, decay changed while idle", 48000.0, { 64, 1, 333, 7, 512 }, true, true, 35.0f, 15.0f, Event::decayChange },
        { "44.1 kHz / 512, unmodulated, 80 ms pre-delay, mix changed while idle", 44100.0, { 512 }, false, true, 80.0f, 1.0f, Event::mixChange },
        { "96 kHz / 128, pre-delay changed while idle", 96000.0, { 128 }, true, false, 12.0f, 1.0f, Event::preDelayChange },
        { "32 kHz / 100 (upsampled engines), a 1e-30 sample", 32000.0, { 100 }, true, true, 5.0f, 30.0f, Event::tinyInput },
        { "192 kHz / 480 (decimated engines), a 1e-40 sample", 192000.0, { 480 }, true, false, 0.0f, 1.0f, Event::denormalInput },
        { "88.2 kHz / 256, a −0.0 sample", 88200.0, { 256, 31 }, true, true, 3.0f, 1.0f, Event::negativeZero },
        { "48 kHz / 256, response changed while idle", 48000.0, { 256 }, true, false, 0.0f, 1.0f, Event::responseChange },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto skipping = render (c, true);
        const auto reference = render (c, false);

        EXPECT_GT (skipping.idleBeforeEvent, 0u) << "the instance never went idle";
        EXPECT_EQ (reference.idleBeforeEvent + reference.idleAfterEvent, 0u);
        // A change of settings or a decay rebuild keeps it idle or brings it back within the
        // silence, as does input the engines hear as +0.0; signal reaching the engines or a new
        // response starts the count over.
        // (Under valgrind, which does not model the processor's flush of denormals, a denormal
        // sample is signal like any other.)
        const bool staysIdle = c.event != Event::tinyInput && c.event != Event::responseChange
                               && (c.event != Event::denormalInput || denormalsFlushToZero());
        if (staysIdle)
            EXPECT_GT (skipping.idleAfterEvent, 0u);
        else
            EXPECT_EQ (skipping.idleAfterEvent, 0u);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (firstDifference (skipping.audio, reference.audio, channel), -1) << "channel " << channel;

        // Settled silence is exact zero, and the reverb is back once the input is.
        const int resume = (int) (resumeSeconds * c.rate);
        EXPECT_EQ (reference.audio.getMagnitude (resume - (int) (0.2 * c.rate), (int) (0.2 * c.rate)), 0.0f);
        EXPECT_GT (reference.audio.getRMSLevel (0, resume, (int) (0.5 * c.rate)), 0.01f);
    }
}
