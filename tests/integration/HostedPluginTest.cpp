// The built bundle as a host sees it: loaded through JUCE's own VST3 hosting.

#include "HostedState.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
juce::File bundle() { return juce::File (DRIFTCOIL_TEST_BUNDLE); }

struct HostedPlugin : ::testing::Test
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        format.findAllTypesForFile (types, bundle().getFullPathName());
        ASSERT_EQ (types.size(), 1) << bundle().getFullPathName();
        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 44100.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }
};

TEST_F (HostedPlugin, Identity)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Driftcoil");
    EXPECT_EQ (d.manufacturerName, "Orvane Audio");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_TRUE (d.category.contains ("Reverb")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (instance->getName(), "Driftcoil");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (HostedPlugin, ParametersInOrderWithDefaultTexts)
{
    struct Expected
    {
        const char* name;
        const char* text;
    };
    const Expected expected[] = {
        { "Bypass", "Off" },       { "Input Gain", "0.00dB" }, { "Output Gain", "0.00dB" }, { "Decay", "0%" },
        { "Mix", "33%" },          { "Pre Delay", "0.00ms" },  { "Lowpass", "Off" },        { "Highpass", "Off" },
        { "Modulate", "On" },      { "HiFi", "Off" },          { "Drive", "0%" },     { "Response", "HR-12" },
    };

    auto params = instance->getParameters();
    // Our own "Bypass" is the host's bypass, so the wrapper adds no parameter of its own.
    ASSERT_EQ (params.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (params[i]->getName (100), expected[i].name) << i;
        EXPECT_EQ (params[i]->getCurrentValueAsText(), expected[i].text) << expected[i].name;
        EXPECT_TRUE (params[i]->isAutomatable()) << expected[i].name;
    }
}

// Hosts' text entry (generic views, typed automation values) reads texts through the plug-in:
// every text a parameter shows reads back to a value that shows the same.
TEST_F (HostedPlugin, EveryShownTextReadsBackToTheSameText)
{
    for (auto* parameter : instance->getParameters())
    {
        SCOPED_TRACE (parameter->getName (100));
        const int steps = parameter->getNumSteps() < 1000 ? parameter->getNumSteps() - 1 : 2000;
        int failures = 0;
        for (int i = 0; i <= steps && failures < 5; ++i)
        {
            const auto shown = parameter->getText ((float) i / (float) steps, 100);
            const auto again = parameter->getText (parameter->getValueForText (shown), 100);
            if (again != shown)
            {
                ++failures;
                ADD_FAILURE() << "'" << shown << "' reads back as '" << again << "'";
            }
        }
    }
}

TEST_F (HostedPlugin, TypedTextsReadInAnyCaseWithOrWithoutUnitsAndNonsenseChangesNothing)
{
    auto params = instance->getParameters();
    auto named = [&] (const juce::String& name)
    {
        for (auto* p : params)
            if (p->getName (100) == name)
                return p;
        ADD_FAILURE() << name;
        return params[0];
    };

    struct Case
    {
        const char* parameter;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        // With the shown unit, a number reads as shown; bare, in the parameter's own units (as
        // states and the renderer give values), so "0,33" is a Mix of 0.33.
        { "Mix", "33%", "33%" },           { "Mix", "0,33", "33%" },        { "Mix", " 12,5 % ", "12%" },
        { "Mix", "150%", "100%" },         { "Decay", "40%", "40%" },       { "Decay", "0.6", "40%" },
        { "Drive", "10%", "10%" },         { "Drive", "5.9", "10%" },       { "Drive", "100%", "100%" },
        { "Highpass", "20Hz", "20Hz" },    { "Highpass", "20", "Off" },
        { "Lowpass", "Off", "Off" },       { "Lowpass", "off", "Off" },
        { "Lowpass", "1 kHz", "1000Hz" },  { "Lowpass", "1,5k", "1500Hz" }, { "Highpass", " OFF ", "Off" },
        { "Highpass", "250hz", "250Hz" },  { "Input Gain", "-3,5 dB", "-3.50dB" }, { "Output Gain", "6DB", "6.00dB" },
        { "Pre Delay", "12.5 ms", "12.50ms" }, { "Pre Delay", "3", "3.00ms" }, { "Response", "hr-12", "HR-12" },
        { "Response", " HR-12 ", "HR-12" }, { "Response", "0", "202W" },   { "Modulate", "off", "Off" },
        { "HiFi", "ON", "On" },            { "HiFi", "1", "On" },
    };
    for (const auto& c : cases)
    {
        auto* p = named (c.parameter);
        EXPECT_EQ (p->getText (p->getValueForText (c.typed), 100), c.shown) << c.parameter << " '" << c.typed << "'";
    }

    // Texts that name no value keep the parameter where it is (the host sets what it reads back).
    for (auto* p : params)
        for (const auto* nonsense : { "nan", "inf", "-inf", "", "abc", "12abc", "0x10", "1e999" })
        {
            const float before = p->getValue();
            EXPECT_EQ (p->getValueForText (nonsense), before) << p->getName (100) << " '" << nonsense << "'";
        }
}

TEST_F (HostedPlugin, BusesAndLayouts)
{
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
}

// Every factory preset as the VST3 preset file hosts list in their own menus: a file for this
// plug-in's class (the host's reader checks it) that brings exactly what the plug-in's own list
// loads, the preset's values and response, under the preset's name.
TEST_F (HostedPlugin, FactoryPresetFilesLoadTheirPresets)
{
    const auto presets = juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*.preset");
    const juce::File folder (DRIFTCOIL_TEST_VST3_PRESETS);
    ASSERT_FALSE (presets.isEmpty());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset").size(), presets.size());

    for (const auto& file : presets)
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto expected = juce::XmlDocument::parse (file);
        ASSERT_NE (expected, nullptr) << name;
        juce::MemoryBlock data;
        ASSERT_TRUE (folder.getChildFile (name + ".vstpreset").loadFileAsData (data)) << name;
        ASSERT_GT (data.getSize(), 4u);
        EXPECT_EQ (std::memcmp (data.getData(), "VST3", 4), 0) << name;

        juce::String error;
        auto fresh = format.createInstanceFromDescription (*types[0], 44100.0, 512, error);
        ASSERT_NE (fresh, nullptr) << error;
        struct PresetLoader final : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock& file;
            bool loaded = false;
            explicit PresetLoader (const juce::MemoryBlock& f) : file (f) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        } loader (data);
        fresh->getExtensions (loader);
        ASSERT_TRUE (loader.loaded) << name;
        const auto state = HostedState::read (*fresh);
        ASSERT_TRUE (state.has_value()) << name;
        const auto loaded = juce::AudioProcessor::getXmlFromBinary (state->getData(), (int) state->getSize());
        ASSERT_NE (loaded, nullptr) << name;

        EXPECT_EQ (loaded->getStringAttribute ("presetName"), name);
        EXPECT_EQ (loaded->getIntAttribute ("SelectedIR", -1), expected->getIntAttribute ("SelectedIR")) << name;
        for (auto* param : expected->getChildWithTagNameIterator ("PARAM"))
        {
            const auto* value = loaded->getChildByAttribute ("id", param->getStringAttribute ("id"));
            ASSERT_NE (value, nullptr) << name << ": " << param->getStringAttribute ("id");
            // The state keeps each value as its parameter's 0-1 float, so a value on a skewed range
            // comes back within a float step of the file's (Dark Room's 80 Hz Highpass as 79.99995).
            const auto expectedValue = param->getDoubleAttribute ("value");
            EXPECT_NEAR (value->getDoubleAttribute ("value"), expectedValue, 1.0e-6 * std::max (1.0, std::abs (expectedValue)))
                << name << ": " << param->getStringAttribute ("id");
        }
    }
}

TEST_F (HostedPlugin, LatencyProgramsAndAProcessedBlock)
{
    // The single program is published as a one-entry program list of the component's units.
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::FUnknown* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name))), "Default");
    units->release();

    for (auto [rate, latency] : { std::pair { 44100.0, 66 }, std::pair { 48000.0, 72 } })
    {
        instance->setPlayConfigDetails (2, 2, rate, 256);
        instance->prepareToPlay (rate, 256);
        // The plug-in announces its new latency through the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (instance->getLatencySamples(), latency) << rate;

        juce::AudioBuffer<float> buffer (2, 256);
        for (int n = 0; n < 256; ++n)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, n, 0.25f * std::sin (0.05f * (float) n + (float) ch));
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 256; ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, n)));
        instance->releaseResources();
    }
}

// A bypassed track must stay in time with the rest of the mix: the host delays every other
// track by the reported latency, so the bypassed output is the input delayed by exactly that.
TEST_F (HostedPlugin, HostBypassIsOurOwnAndKeepsTheReportedLatency)
{
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, instance->getParameters()[0]);
    EXPECT_EQ (bypass->getName (100), "Bypass");

    for (double rate : { 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        constexpr int blockSize = 256;
        instance->setPlayConfigDetails (2, 2, rate, blockSize);
        instance->prepareToPlay (rate, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        const int latency = instance->getLatencySamples();
        EXPECT_EQ (latency, (int) (0.0015 * rate));

        bypass->setValueNotifyingHost (1.0f);

        // Noise, so any misalignment or leftover of the wet path shows.
        juce::Random random (7);
        const int length = (int) (0.3 * rate) / blockSize * blockSize;
        juce::AudioBuffer<float> input (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < length; ++n)
                input.setSample (ch, n, random.nextFloat() - 0.5f);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, blockSize);
            instance->processBlock (view, midi);
        }

        // After the cross-fade (a tenth of a second is thousands of time constants).
        double worst = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = length / 2; n < length; ++n)
                worst = std::max (worst, (double) std::abs (output.getSample (ch, n) - input.getSample (ch, n - latency)));
        EXPECT_LT (worst, 1.0e-5);

        bypass->setValueNotifyingHost (0.0f);
        instance->releaseResources();
    }
}

// An idle instance skips its chain once silence has settled; through the host's wrapper, the
// samples around silence and the return of signal are those of a processor that never skips.
TEST_F (HostedPlugin, SilenceThenSignalIsTheSameAsRunningTheChainThroughout)
{
    for (const auto& [rate, blockSize] : { std::pair { 48000.0, 64 }, std::pair { 96000.0, 480 } })
    {
        SCOPED_TRACE (rate);
        // Fresh instances: the vibrato's phase, for one, carries over a prepare.
        juce::String error;
        auto hostedInstance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
        ASSERT_NE (hostedInstance, nullptr) << error;
        hostedInstance->setPlayConfigDetails (2, 2, rate, blockSize);
        hostedInstance->prepareToPlay (rate, blockSize);
        AudioPluginAudioProcessor reference;
        reference.skipWhenIdle = false;
        reference.setPlayConfigDetails (2, 2, rate, blockSize);
        reference.prepareToPlay (rate, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // A burst, silence long enough to go idle, and the burst again.
        juce::Random random (11);
        const int length = (int) (9.5 * rate) / blockSize * blockSize;
        juce::AudioBuffer<float> hosted (2, length);
        hosted.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < length; ++n)
                if (n < (int) (0.3 * rate) || n >= (int) (9.0 * rate))
                    hosted.setSample (ch, n, 0.5f * (random.nextFloat() - 0.5f));
        juce::AudioBuffer<float> direct (hosted);

        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> hostedView (hosted.getArrayOfWritePointers(), 2, start, blockSize);
            juce::AudioBuffer<float> directView (direct.getArrayOfWritePointers(), 2, start, blockSize);
            hostedInstance->processBlock (hostedView, midi);
            reference.processBlock (directView, midi);
        }

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (hosted.getReadPointer (ch), direct.getReadPointer (ch), sizeof (float) * (size_t) length), 0) << ch;
        EXPECT_GT (hosted.getRMSLevel (0, (int) (9.0 * rate), (int) (0.4 * rate)), 0.01f);
        hostedInstance->releaseResources();
    }
}

TEST_F (HostedPlugin, CraftedStatesAreRefusedAndChangeNothing)
{
    auto* mix = instance->getParameters()[4];
    mix->setValueNotifyingHost (0.7f);
    const auto before = HostedState::read (*instance);
    ASSERT_TRUE (before.has_value());

    // The usual binary-XML header, then "op" holding 200,000 nested elements: enough to run
    // a recursive parser out of stack and take the host down.
    const auto deepText = "<op>" + juce::String::repeatedString ("<a>", 200000);
    juce::MemoryOutputStream deep;
    deep.writeInt (0x21324356);
    deep.writeInt ((int) deepText.getNumBytesAsUTF8());
    deep << deepText;

    // A well-formed state with a preset name past the size limit.
    auto xml = juce::AudioProcessor::getXmlFromBinary (before->getData(), (int) before->getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("presetName", juce::String::repeatedString ("x", 1 << 20));
    xml->getChildByAttribute ("id", "Mix")->setAttribute ("value", 0.1);
    juce::MemoryBlock big;
    juce::AudioProcessor::copyXmlToBinary (*xml, big);

    for (const auto& state : { deep.getMemoryBlock(), big })
    {
        HostedState::write (*instance, state);
        EXPECT_FLOAT_EQ (mix->getValue(), 0.7f);
        EXPECT_EQ (HostedState::read (*instance), before);
    }

    instance->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
    instance->releaseResources();
}
} // namespace

namespace
{
/** Plays an impulse through the instance at this rate (Mix 1, the longest pre-delay, the
    response of this index) and returns the time of the last output sample above −140 dB,
    counted from the impulse and less the reported latency: how long the host must keep going. */
double ringSeconds (juce::AudioPluginInstance& instance, double rate, int response)
{
    constexpr int block = 512;
    instance.setPlayConfigDetails (2, 2, rate, block);
    instance.prepareToPlay (rate, block);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto state = HostedState::read (instance);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state->getData(), (int) state->getSize());
    xml->setAttribute ("SelectedIR", response);
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id") == "Mix")
            param->setAttribute ("value", 1.0);
        if (param->getStringAttribute ("id") == "Pre Delay")
            param->setAttribute ("value", 80.0);
    }
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    HostedState::write (instance, changed);

    const int total = (int) (rate * 6.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int last = -1;
    for (int start = 0; start < total; start += block)
    {
        buffer.clear();
        for (int ch = 0; ch < 2 && start == 0; ++ch)
            buffer.setSample (ch, 0, 1.0f);
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                if (std::abs (buffer.getSample (ch, n)) > 1.0e-7f)
                    last = start + n;
    }
    return (double) (last - instance.getLatencySamples()) / rate;
}
} // namespace

// Hosts that honour a tail (offline bounces, hosts that stop calling a plug-in whose input is
// silent) keep processing as long as it reports: at least until the reverb has died away, and
// not for long after the engines' longest response (4.97 s at 44.1 kHz) has played out.
TEST_F (HostedPlugin, ReportedTailCoversTheWholeReverb)
{
    constexpr int longestRinging = 31; // "EP-250 (Mod Delay)": still above −140 dB after 4.4 s
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const double ring = ringSeconds (*instance, rate, longestRinging);
        const double tail = instance->getTailLengthSeconds();
        EXPECT_GT (ring, 4.4);
        EXPECT_GE (tail, ring);
        EXPECT_LE (tail, 5.2);
        instance->releaseResources();
    }
}
