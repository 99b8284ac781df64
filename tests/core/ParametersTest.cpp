/*
 * Pins down what a host and the user see of the processor: parameter order, ranges, defaults and
 * texts, the accepted channel layouts and the answers to general host queries. A parameter has a
 * plain value, such as 4500 Hz, and a normalised one from 0 to 1; the tests convert between them
 * through the parameter's own range, because rounding on the way can change the text shown. The
 * fixture gives each test a fresh processor, so values set in one do not reach the next.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterFixture : ::testing::Test
{
    AudioPluginAudioProcessor processor;

    // The id must be that of an existing parameter, since the result is a reference.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Gives the text for a plain value without setting the parameter. getText takes a normalised
    // value, and 1024 characters leave room for the whole text.
    juce::String textFor (const char* id, float value)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (value), 1024);
    }
};

TEST_F (ParameterFixture, LayoutInHostOrderWithRangesAndDefaults)
{
    struct Expected
    {
        const char* id;
        bool isSwitch;
        float start, end, skew, defaultValue;
    };
    const Expected table[] = {
        { "Bypass", true, 0, 1, 1, 0 },
        { "Input Gain", false, -18, 18, 1, 0 },
        { "Output Gain", false, -18, 18, 1, 0 },
        { "Decay", false, 0, 1, 1, 1 },
        { "Mix", false, 0, 1, 1, 0.33f },
        { "Pre Delay", false, 0, 80, 0.2f, 0 },
        { "Lowpass", false, 20, 20000, 0.229904994f, 20000 },
        { "Highpass", false, 20, 20000, 0.229904994f, 20 },
        { "Modulate", true, 0, 1, 1, 1 },
        { "HiFi", true, 0, 1, 1, 0 },
        { "Drive", false, 1, 50, 1, 1 },
    };

    const auto& all = processor.getParameters();
    // Eleven table rows plus the response. Row i is matched with the host's parameter i, so the
    // order is checked along with the ids.
    ASSERT_EQ (all.size(), 12);
    for (int i = 0; i < 11; ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->isBoolean(), e.isSwitch);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        // A switch has a stepped range, so the zero interval is expected of the continuous
        // parameters only.
        if (! e.isSwitch)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.0f);
            EXPECT_FLOAT_EQ (range.skew, e.skew);
        }
        // The default is kept normalised and has to be converted back, while the raw value below
        // is already plain.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (e.id)->load(), e.defaultValue);
    }

    // The response comes last, added later: one step per response, named as the selector names them.
    auto* response = dynamic_cast<juce::RangedAudioParameter*> (all[11]);
    ASSERT_NE (response, nullptr);
    EXPECT_EQ (response->getParameterID(), "Response");
    EXPECT_EQ (response->getVersionHint(), 2);
    EXPECT_EQ (response->getNumSteps(), 38);
    EXPECT_TRUE (response->isDiscrete());
    EXPECT_EQ (response->getCurrentValueAsText(), "HR-12");
    EXPECT_EQ (response->getText (0.0f, 100), AudioPluginAudioProcessor::responseNames()[0]);
    // Position 1.0 must reach index 37, the last of the 38 names, not one past it.
    EXPECT_EQ (response->getText (1.0f, 100), AudioPluginAudioProcessor::responseNames()[37]);
}

TEST_F (ParameterFixture, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Decay is shown reversed: 0.505 gives 49.5, cut to 49%. Drive shows its place between 1 and
    // 50: 25.5 gives 24.5 / 49, or 50%.
    const Case cases[] = {
        // every default
        { "Input Gain", 0.0f, "0.00dB" }, { "Output Gain", 0.0f, "0.00dB" }, { "Decay", 1.0f, "0%" },
        { "Mix", 0.33f, "33%" }, { "Pre Delay", 0.0f, "0.00ms" }, { "Lowpass", 20000.0f, "Off" },
        { "Highpass", 20.0f, "Off" }, { "Drive", 1.0f, "0%" },
        // whole numbers are cut, not rounded, and "Off" only at the exact end
        { "Lowpass", 19999.9f, "19999Hz" }, { "Highpass", 20.5f, "20Hz" }, { "Lowpass", 1000.5f, "1000Hz" },
        { "Decay", 0.505f, "49%" }, { "Decay", 0.0f, "100%" },
        { "Drive", 50.0f, "100%" }, { "Drive", 25.5f, "50%" },
        { "Input Gain", -3.5f, "-3.50dB" }, { "Output Gain", 18.0f, "18.00dB" },
        { "Pre Delay", 2.5f, "2.50ms" }, { "Mix", 1.0f, "100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value), c.text) << c.id << " at " << c.value;

    EXPECT_EQ (parameter ("Modulate").getCurrentValueAsText(), "On");
    EXPECT_EQ (parameter ("Bypass").getCurrentValueAsText(), "Off");
    EXPECT_EQ (parameter ("HiFi").getCurrentValueAsText(), "Off");
}

// A preset or host stores plain values; set the way a loaded state sets them (through the
// normalised value and back), a whole value must read as itself, not one less.
TEST_F (ParameterFixture, WholeValuesReadAsThemselvesAfterTheRoundTripOfALoadedState)
{
    // Float rounding on the way there and back can leave 4500 a hair below itself, and a plain cut
    // would then show 4499Hz. Any allowance for this must stay under 0.1 Hz, as 19999.9 still has
    // to read 19999Hz.
    const auto shownAfterLoad = [this] (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        return p.getCurrentValueAsText();
    };

    EXPECT_EQ (shownAfterLoad ("Lowpass", 4500.0f), "4500Hz");
    EXPECT_EQ (shownAfterLoad ("Lowpass", 11000.0f), "11000Hz");
    // In float, 1 − 0.6 is just under 0.4, so a plain cut would show 39%.
    EXPECT_EQ (shownAfterLoad ("Decay", 0.6f), "40%");

    // Leaves out 20 and 20,000, where Highpass and Lowpass respectively read "Off".
    for (int hz = 21; hz < 20000; ++hz)
    {
        ASSERT_EQ (shownAfterLoad ("Lowpass", (float) hz), juce::String (hz) + "Hz");
        ASSERT_EQ (shownAfterLoad ("Highpass", (float) hz), juce::String (hz) + "Hz");
    }
    for (int percent = 0; percent <= 100; ++percent)
    {
        const auto text = juce::String (percent) + "%";
        ASSERT_EQ (shownAfterLoad ("Mix", (float) percent / 100.0f), text);
        ASSERT_EQ (shownAfterLoad ("Decay", 1.0f - (float) percent / 100.0f), text);
        ASSERT_EQ (shownAfterLoad ("Drive", 1.0f + (float) percent * 0.49f), text);
    }
}

TEST_F (ParameterFixture, SkewsPutTheirMidpointsMidTravel)
{
    // A skew s maps position x to x^(1/s) of the range. Here 0.5^(1/0.2299) is about 0.049, and 20
    // + 0.049 × 19,980 is about 1,000 Hz; for Pre Delay, 0.5^5 × 80 = 2.5 ms.
    EXPECT_NEAR (parameter ("Lowpass").convertFrom0to1 (0.5f), 1000.0f, 0.5f);
    EXPECT_NEAR (parameter ("Highpass").convertFrom0to1 (0.5f), 1000.0f, 0.5f);
    EXPECT_NEAR (parameter ("Pre Delay").convertFrom0to1 (0.5f), 2.5f, 1e-4f);
    // A second point, about 26.2 ms, checks the shape of the curve and not just its middle.
    EXPECT_NEAR (parameter ("Pre Delay").convertFrom0to1 (0.8f), 80.0f * std::pow (0.8f, 5.0f), 1e-3f);
}

TEST_F (ParameterFixture, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Matching input and output is not enough, as the disabled and 5.1 pairs show.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },           { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false },  { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::disabled(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ParameterFixture, HostBoundary)
{
    EXPECT_EQ (processor.getName(), "Driftcoil");
    // A tail for hosts to honour from the start, before any rate is known (the hosted tests
    // check that it covers the reverb at each rate).
    EXPECT_GT (processor.getTailLengthSeconds(), 4.0);
    EXPECT_LT (processor.getTailLengthSeconds(), 5.2);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // With a single program, choosing number 3 has no effect.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // The latency is 1.5 ms in whole samples at the host's rate: 66.15 becomes 66, then 72 and
    // 144. It must follow each new prepare, even without a release in between.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 66);
    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 72);
    processor.prepareToPlay (96000.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 144);
    processor.releaseResources();
}
} // namespace
