// Changing the response while audio plays, as a host sees it: through the built VST3 bundle.

#include "HostedState.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int responseCount = 38;

struct Hosted
{
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    Hosted (double rate, int block, bool offline)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (DRIFTCOIL_TEST_BUNDLE).getFullPathName());
        juce::String error;
        if (types.size() == 1)
            instance = format.createInstanceFromDescription (*types[0], rate, block, error);
        if (instance == nullptr)
            return;
        instance->setNonRealtime (offline);
        instance->setPlayConfigDetails (2, 2, rate, block);
        instance->prepareToPlay (rate, block);
    }

    juce::AudioProcessorParameter& parameter (const juce::String& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == name)
                return *p;
        throw std::runtime_error ("no parameter " + name.toStdString());
    }

    void set (const juce::String& name, float normalised) { parameter (name).setValueNotifyingHost (normalised); }
    void chooseResponse (int index) { set ("Response", (float) index / (float) (responseCount - 1)); }
    int response() { return juce::roundToInt (parameter ("Response").getValue() * (responseCount - 1)); }

    /** The processor's own state, as a tree of attributes. */
    std::unique_ptr<juce::XmlElement> state()
    {
        auto blob = HostedState::read (*instance);
        return blob ? juce::AudioProcessor::getXmlFromBinary (blob->getData(), (int) blob->getSize()) : nullptr;
    }

    void restore (const juce::XmlElement& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        HostedState::write (*instance, blob);
    }
};

/** Two slowly swelling tones, never silent, the same for every instance. */
float signal (int channel, int n)
{
    const float tone = std::sin ((float) n * (channel == 0 ? 0.0287f : 0.0311f));
    return tone * (0.3f + 0.2f * std::sin ((float) n * 0.0003f));
}

/** Plays `length` samples of the phrase from sample `start` in blocks of `block`, calling `before`
    ahead of each block with the block's first sample; returns the output. */
juce::AudioBuffer<float> play (Hosted& host, int start, int length, int block,
                               const std::function<void (int)>& before = {})
{
    juce::AudioBuffer<float> out (2, length);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < length; done += block)
    {
        const int count = std::min (block, length - done);
        if (before)
            before (start + done);
        buffer.setSize (2, count, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < count; ++n)
                buffer.setSample (ch, n, signal (ch, start + done + n));
        host.instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, buffer, ch, 0, count);
    }
    return out;
}

double peakDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    double peak = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = from; n < a.getNumSamples(); ++n)
            peak = std::max (peak, (double) std::abs (a.getSample (ch, n) - b.getSample (ch, n)));
    return peak;
}

/** Largest step between neighbouring output samples in [from, to). */
float largestStep (const juce::AudioBuffer<float>& a, int from, int to)
{
    float step = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = std::max (1, from); n < to; ++n)
            step = std::max (step, std::abs (a.getSample (ch, n) - a.getSample (ch, n - 1)));
    return step;
}
} // namespace

/* The change lands in an offline render at the block it was asked for, so the output can be
   compared sample for sample: it never falls silent, steps no more than the signal itself does,
   and once the old response has rung out it is what an instance that always had the new
   response plays (which also heard the input before the change: compared after that has rung out too). */
TEST (ResponseChange, SeamlessAtEveryRateAndBlockSize)
{
    const struct
    {
        double rate;
        int block;
    } cases[] = { { 44100.0, 512 }, { 48000.0, 64 }, { 96000.0, 1024 }, { 32000.0, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        Hosted changed (c.rate, c.block, true), steady (c.rate, c.block, true), fresh (c.rate, c.block, true);
        ASSERT_NE (changed.instance, nullptr);
        for (auto* host : { &changed, &steady, &fresh })
            host->set ("Mix", 0.6f);
        fresh.chooseResponse (5);

        const int changeAt = (int) (c.rate * 0.5);
        const int length = (int) (c.rate * 11.0);
        const auto withChange = play (changed, 0, length, c.block, [&] (int at)
        {
            if (at <= changeAt && at + c.block > changeAt)
                changed.chooseResponse (5);
        });
        const auto without = play (steady, 0, length, c.block);
        const auto alwaysNew = play (fresh, 0, length, c.block);

        // Never a silent block, and no step larger than the unchanged instance's own around the change.
        // (After the reported latency, 1.5 ms, which is silent.)
        for (int start = c.block * (int) std::ceil (c.rate * 0.0015 / c.block); start + c.block <= (int) (c.rate * 2.0); start += c.block)
            EXPECT_GT (withChange.getMagnitude (start, c.block), 1.0e-2f) << "block at " << start;
        const int around = (int) (c.rate * 0.1);
        EXPECT_LE (largestStep (withChange, changeAt - around, changeAt + around),
                   1.5f * largestStep (without, changeAt - around, changeAt + around));

        EXPECT_EQ (changed.response(), 5);
        // Both responses are at most 5 s long: from 6 s after the change on, nothing of the old
        // one or of the input before the change is left.
        EXPECT_LT (peakDifference (withChange, alwaysNew, changeAt + (int) (c.rate * 6.0)), 1.0e-5); // −100 dB
        EXPECT_GT (peakDifference (withChange, without, changeAt + (int) (c.rate * 6.0)), 1.0e-3);
    }
}

/* Mix 0 plays the dry path only: it must be exactly what an instance that never changed plays,
   through any change, a restore included (processing is never suspended). */
TEST (ResponseChange, TheDryPathIsNeverInterrupted)
{
    Hosted changed (48000.0, 256, false), steady (48000.0, 256, false);
    ASSERT_NE (changed.instance, nullptr);
    for (auto* host : { &changed, &steady })
        host->set ("Mix", 0.0f);
    auto other = changed.state();
    other->setAttribute ("SelectedIR", 9);

    const auto withChanges = play (changed, 0, 96000, 256, [&] (int at)
    {
        if (at == 256 * 40)
            changed.chooseResponse (30);
        if (at == 256 * 120)
            changed.restore (*other);
        if (at % (256 * 20) == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5)); // let the loader work meanwhile
    });
    const auto without = play (steady, 0, 96000, 256);
    EXPECT_EQ (peakDifference (withChanges, without, 0), 0.0);
}

/* Quick changes (a host stepping through presets, a player clicking) end on the last choice,
   which plays exactly as if it had been chosen alone; "SelectedIR" and the parameter agree. */
TEST (ResponseChange, QuickChangesEndOnTheLastChoice)
{
    Hosted changed (48000.0, 512, true), fresh (48000.0, 512, true);
    ASSERT_NE (changed.instance, nullptr);
    fresh.chooseResponse (12);
    const int length = 48000 * 8;
    const auto withChanges = play (changed, 0, length, 512, [&] (int at)
    {
        const int step = at / 2400; // one change every 50 ms for a quarter of a second
        if (at % 2400 < 512 && step >= 1 && step <= 5)
            changed.chooseResponse (step == 5 ? 12 : 30 + step);
    });
    const auto alwaysLast = play (fresh, 0, length, 512);
    EXPECT_EQ (changed.response(), 12);
    EXPECT_LT (peakDifference (withChanges, alwaysLast, 48000 * 7), 1.0e-5); // −100 dB

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto saved = changed.state();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("SelectedIR", -1), 12);
}

/* "SelectedIR" stays the stored truth: states from before the parameter load as they did, a
   parameter that disagrees with it gives way, a state without it (saved before any response was
   chosen) names its response by the parameter, and what is saved now loads the same response. */
TEST (ResponseChange, TheParameterFollowsTheStoredResponse)
{
    Hosted host (48000.0, 512, false);
    ASSERT_NE (host.instance, nullptr);

    auto responseParameter = [] (juce::XmlElement& xml) -> juce::XmlElement*
    {
        for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "Response")
                return param;
        return nullptr;
    };

    const struct
    {
        const char* what;
        int selected; // −1: none
        int parameter; // −1: none
        int expected;
    } cases[] = {
        { "a state from before the parameter", 7, -1, 7 },
        { "a state that disagrees", 20, 3, 20 },
        { "a response the bank does not have keeps the one playing", 38, 3, 20 },
        { "a state naming its response by the parameter alone", -1, 3, 3 },
        { "a state naming none keeps the one playing", -1, -1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::XmlElement xml ("op");
        if (c.selected >= 0)
            xml.setAttribute ("SelectedIR", c.selected);
        if (c.parameter >= 0)
        {
            auto* param = xml.createNewChildElement ("PARAM");
            param->setAttribute ("id", "Response");
            param->setAttribute ("value", c.parameter);
        }
        host.restore (xml);
        EXPECT_EQ (host.response(), c.expected);
        EXPECT_EQ (host.parameter ("Response").getCurrentValueAsText(), AudioPluginAudioProcessor::responseNames()[c.expected]);

        const auto saved = host.state();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getIntAttribute ("SelectedIR", -1), c.expected);
        auto* param = responseParameter (*saved);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getIntAttribute ("value", -1), c.expected);
    }

    // Automation is recorded in the state as the response.
    host.chooseResponse (33);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (host.state()->getIntAttribute ("SelectedIR", -1), 33);
}

/* Switches report exactly on or off after any set or restore, so hosts read back what a switch does. */
TEST (ResponseChange, SwitchesReadExactlyOnOrOff)
{
    Hosted host (48000.0, 512, false);
    ASSERT_NE (host.instance, nullptr);
    for (const auto* name : { "HiFi", "Modulate", "Bypass" })
    {
        SCOPED_TRACE (name);
        // Saved on, changed to another value that is on, restored: the host reads 1 again.
        host.set (name, 0.8f);
        const auto saved = host.state();
        host.set (name, 0.98f);
        host.restore (*saved);
        EXPECT_EQ (host.parameter (name).getValue(), 1.0f);
        host.set (name, 0.3f);
        const auto off = host.state();
        host.set (name, 0.1f);
        host.restore (*off);
        EXPECT_EQ (host.parameter (name).getValue(), 0.0f);
    }
}
