// The built LV2 bundle and its factory preset bundle as an LV2 host sees them: loaded by
// URI through JUCE's own LV2 hosting (lilv underneath, as in Ardour, Carla and jalv).

#include "PluginProcessor.h"
#include "engine/ResponseFile.h"
#include "lv2wrapper/Lv2StateText.h"
#include "state/Document.h"
#include "state/StateKeys.h"
#include "support/ScopedTemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
const juce::String uri (DRIFTCOIL_TEST_LV2_URI);

struct Lv2Plugin : ::testing::Test
{
    // JUCE's LV2 host searches ~/.lv2 as soon as it is made, where an installed copy of the
    // plug-in would stand in for the one just built: an empty home keeps it to the system's
    // folders and ours. The machine's own bundles (lv2-dev's, a DAW's) are still loaded.
    ScopedTemporaryHome home;
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    /** A bundle in the system's LV2 folders that declares our URI: lilv keeps the first bundle it
        finds for a URI, and JUCE searches those folders before ours. */
    static juce::File installedCopy()
    {
        for (const auto* folder : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" })
            for (const auto& bundle : juce::File (folder).findChildFiles (juce::File::findDirectories, false, "*.lv2"))
                if (const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
                    manifest.contains ("<" + uri + ">") && manifest.contains ("lv2:binary"))
                    return bundle;
        return {};
    }

    void SetUp() override
    {
        if (const auto copy = installedCopy(); copy != juce::File())
            GTEST_SKIP() << "the installed " << copy.getFullPathName()
                         << " would stand in for the bundle just built; remove it (apt remove driftcoil) to test the build";

        search (format, types, {});
    }

    /** The build tree's bundles, as if they were installed in ~/.lv2, and any other folder's. */
    static void search (juce::LV2PluginFormat& lv2, juce::OwnedArray<juce::PluginDescription>& found, const juce::File& other)
    {
        juce::FileSearchPath paths;
        paths.add (juce::File (DRIFTCOIL_TEST_LV2_BUNDLE).getParentDirectory());
        paths.add (juce::File (DRIFTCOIL_TEST_LV2_PRESETS).getParentDirectory());
        if (other != juce::File())
            paths.add (other);
        lv2.searchPathsForPlugins (paths, true, false);
        lv2.findAllTypesForFile (found, uri);
        ASSERT_EQ (found.size(), 1) << uri;
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        return create (format, types);
    }

    static std::unique_ptr<juce::AudioPluginInstance> create (juce::LV2PluginFormat& lv2, const juce::OwnedArray<juce::PluginDescription>& found)
    {
        juce::String error;
        auto instance = lv2.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }
};

/** Both channels of one second after a 20 ms noise burst, processed in 512-sample blocks. */
std::vector<float> render (juce::AudioPluginInstance& instance)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, length = 48000;
    instance.setPlayConfigDetails (2, 2, rate, block);
    instance.prepareToPlay (rate, block);

    juce::Random random (3);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 960; ++n)
            audio.setSample (ch, n, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, std::min (block, length - start));
        instance.processBlock (view, midi);
    }
    instance.releaseResources();

    std::vector<float> samples (audio.getReadPointer (0), audio.getReadPointer (0) + length);
    samples.insert (samples.end(), audio.getReadPointer (1), audio.getReadPointer (1) + length);
    return samples;
}

/** RMS of everything from a quarter of a second on: reverb tail only, the burst is long gone. */
double tailLevel (const std::vector<float>& samples)
{
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t half = 0; half < 2; ++half)
        for (std::size_t n = 12000; n < samples.size() / 2; ++n, ++count)
            sum += std::pow (samples[half * samples.size() / 2 + n], 2.0);
    return std::sqrt (sum / (double) count);
}

double rmsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0;
    for (std::size_t n = 0; n < a.size(); ++n)
        sum += std::pow (a[n] - b[n], 2.0);
    return std::sqrt (sum / (double) a.size());
}

// The plug-in's own state (binary XML) inside the host's state: the value of the wrapper's
// "<URI>:StateString" property in the Turtle text that lilv writes.
struct HostState
{
    juce::String turtle;
    int begin = -1, end = -1;

    explicit HostState (const juce::MemoryBlock& block) : turtle (block.toString())
    {
        const auto key = turtle.indexOf (uri + ":StateString>");
        if (key >= 0)
        {
            begin = turtle.indexOfChar (key, '"') + 1;
            end = turtle.indexOfChar (begin, '"');
        }
    }

    std::unique_ptr<juce::XmlElement> pluginState() const
    {
        if (begin <= 0 || end < begin)
            return {};
        juce::MemoryBlock binary;
        binary.fromBase64Encoding (turtle.substring (begin, end));
        return juce::AudioProcessor::getXmlFromBinary (binary.getData(), (int) binary.getSize());
    }

    juce::MemoryBlock withPluginState (const juce::XmlElement& xml) const
    {
        juce::MemoryBlock binary;
        juce::AudioProcessor::copyXmlToBinary (xml, binary);
        return withStateText (binary.toBase64Encoding());
    }

    /** The host's state with the plug-in's state text ("<size>.<base64>") replaced as it stands. */
    juce::MemoryBlock withStateText (const juce::String& text) const
    {
        const auto replaced = turtle.replaceSection (begin, end - begin, text);
        return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
    }
};

/** The index of the program (a preset the host lists) of that name, or -1. */
int programNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == name)
            return i;
    return -1;
}

/** The plug-in's own state as the instance holds it now, read through the host's state. */
std::unique_ptr<juce::XmlElement> heldState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    return HostState (saved).pluginState();
}

TEST_F (Lv2Plugin, LoadsByItsUriWithEveryParameter)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.fileOrIdentifier, uri);
    EXPECT_TRUE (uri.startsWith ("https://orvane.audio/")) << uri;
    EXPECT_EQ (d.name, "Driftcoil");
    EXPECT_EQ (d.manufacturerName, "Orvane Audio");
    EXPECT_EQ (d.pluginFormatName, "LV2");
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    // Filed by hosts under its class, as the VST3 is (Fx/Reverb).
    EXPECT_EQ (d.category, "Reverb Plugin");

    // The parameters are published as patch properties; the host adds the wrapper's
    // "enabled" port, which hosts use as their bypass and which drives our own "Bypass".
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    juce::StringArray names;
    for (auto* param : instance->getParameters())
        if (param != hostBypass)
            names.add (param->getName (100));
    names.sort (true);
    EXPECT_EQ (names.joinIntoString (", "), "Bypass, Decay, Drive, HiFi, Highpass, Input Gain, Lowpass, Mix, Modulate, "
                                            "Output Gain, Pre Delay, Response");
}

TEST_F (Lv2Plugin, ListsEveryFactoryPreset)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    juce::StringArray programs;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        programs.add (instance->getProgramName (i));

    const auto files = juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR).findChildFiles (juce::File::findFiles, true, "*.preset");
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
        EXPECT_TRUE (programs.contains (file.getFileNameWithoutExtension())) << file.getFileName() << " not in "
                                                                              << programs.joinIntoString (", ");
    // Nothing but the factory presets: no program of the wrapper's that would change nothing.
    EXPECT_EQ (programs.size(), files.size()) << programs.joinIntoString (", ");
}

// INITIALIZE, chosen in the host after another preset, puts every parameter back where a fresh
// instance has it and selects the default response.
TEST_F (Lv2Plugin, TheInitialPresetResetsTheSound)
{
    auto fresh = create();
    auto instance = create();
    ASSERT_NE (fresh, nullptr);
    ASSERT_NE (instance, nullptr);
    juce::StringArray programs;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        programs.add (instance->getProgramName (i));
    ASSERT_TRUE (programs.contains ("INITIALIZE")) << programs.joinIntoString (", ");
    ASSERT_TRUE (programs.contains ("Twang Tank"));

    instance->setCurrentProgram (programs.indexOf ("Twang Tank"));
    instance->setCurrentProgram (programs.indexOf ("INITIALIZE"));

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto restored = HostState (saved).pluginState();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("presetName"), "INITIALIZE");
    EXPECT_EQ (restored->getIntAttribute ("SelectedIR", -1), 23);
    ASSERT_EQ (instance->getParameters().size(), fresh->getParameters().size());
    for (int i = 0; i < instance->getParameters().size(); ++i)
        EXPECT_NEAR (instance->getParameters()[i]->getValue(), fresh->getParameters()[i]->getValue(), 1.0e-6f)
            << instance->getParameters()[i]->getName (100);
}

// The host sends the switches as atom:Bool and the Response as atom:Int, as their ranges say;
// the plug-in takes both.
TEST_F (Lv2Plugin, TakesSwitchesAsBoolsAndTheResponseAsWholeSteps)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto find = [&instance] (const juce::String& name)
    {
        for (auto* param : instance->getParameters())
            if (param->getName (100) == name)
                return param;
        return static_cast<juce::AudioProcessorParameter*> (nullptr);
    };
    auto* response = find ("Response");
    auto* hifi = find ("HiFi");
    ASSERT_NE (response, nullptr);
    ASSERT_NE (hifi, nullptr);

    const int step = 12;
    // JUCE's LV2 host truncates the value it sends as atom:Int, so it is given the middle of the step.
    response->setValueNotifyingHost (((float) step + 0.5f) / 37.0f);
    hifi->setValueNotifyingHost (1.0f);
    render (*instance);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto state = HostState (saved).pluginState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("SelectedIR", -1), step) << state->toString();
    const auto* hifiValue = state->getChildByAttribute ("id", "HiFi");
    ASSERT_NE (hifiValue, nullptr);
    EXPECT_EQ (hifiValue->getDoubleAttribute ("value"), 1.0);
}

// What hosts read before they load the plug-in: a one-sentence description and a version LV2
// counts as a release (even, non-zero minor; even micro), on the URI and parameters as before.
TEST (Lv2Metadata, DescribesAReleasedReverb)
{
    const auto dsp = juce::File (DRIFTCOIL_TEST_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (dsp.contains ("<" + uri + ">")) << dsp;
    EXPECT_TRUE (dsp.contains ("\ta lv2:Plugin , lv2:ReverbPlugin ;\n")) << dsp;
    EXPECT_TRUE (dsp.contains ("\tlv2:minorVersion 2 ;\n\tlv2:microVersion 0 ;\n")) << dsp;
    EXPECT_TRUE (dsp.contains ("\tdoap:description \"Stereo convolution reverb that recreates vintage spring reverbs, "
                               "tape echoes and similar units from 38 built-in impulse responses.\" ;"))
        << dsp;
    EXPECT_TRUE (dsp.contains ("@prefix plug:  <" + uri + ":> .")) << dsp;
    EXPECT_TRUE (dsp.contains ("\nplug:Decay\n")) << dsp;

    // A host offering the responses as a menu sends the step of the one chosen, as the range says.
    const auto names = AudioPluginAudioProcessor::responseNames();
    ASSERT_EQ (names.size(), 38);
    const auto response = dsp.fromFirstOccurrenceOf ("\nplug:Response\n", false, false).upToFirstOccurrenceOf (" .\n", false, false);
    EXPECT_TRUE (response.contains ("\tlv2:minimum 0 ;\n\tlv2:maximum 37")) << response;
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE (response.contains ("\t\trdfs:label \"" + names[i] + "\" ;\n\t\trdf:value " + juce::String (i) + " ;\n")) << names[i];

    // Hosts take a property's kind from its range: the switches are toggles, the Response whole
    // steps, everything else stays a float.
    const auto rangeOf = [&dsp] (const juce::String& id)
    {
        return dsp.fromFirstOccurrenceOf ("\nplug:" + id + "\n", false, false)
            .upToFirstOccurrenceOf (" .\n", false, false)
            .fromFirstOccurrenceOf ("rdfs:range ", false, false)
            .upToFirstOccurrenceOf (" ;", false, false);
    };
    const std::pair<const char*, const char*> ranges[] { { "Bypass", "atom:Bool" }, { "Modulate", "atom:Bool" },
                                                         { "HiFi", "atom:Bool" },   { "Response", "atom:Int" },
                                                         { "Mix", "atom:Float" },   { "Drive", "atom:Float" } };
    for (const auto& [id, range] : ranges)
        EXPECT_EQ (rangeOf (id), range) << id;
}

// A factory preset chosen in the host restores the plug-in's whole state: its parameters,
// its name and its response. That state then travels through the host's state string into a
// fresh instance, which sounds the same; the same state with another response does not.
TEST_F (Lv2Plugin, PresetSelectsItsResponseAndTheStateRoundTrips)
{
    const auto presetFile = juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR).getChildFile ("Twang Tank.preset");
    const auto preset = juce::XmlDocument::parse (presetFile);
    ASSERT_NE (preset, nullptr);

    auto original = create();
    ASSERT_NE (original, nullptr);
    const int program = programNamed (*original, "Twang Tank");
    ASSERT_GE (program, 0);
    original->setCurrentProgram (program);

    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    const HostState state (saved);
    const auto restored = state.pluginState();
    ASSERT_NE (restored, nullptr) << state.turtle;
    EXPECT_EQ (restored->getStringAttribute ("presetName"), "Twang Tank");
    EXPECT_EQ (restored->getIntAttribute ("SelectedIR", -1), preset->getIntAttribute ("SelectedIR"));
    for (auto* param : preset->getChildWithTagNameIterator ("PARAM"))
    {
        const auto* value = restored->getChildByAttribute ("id", param->getStringAttribute ("id"));
        ASSERT_NE (value, nullptr) << param->getStringAttribute ("id");
        EXPECT_FLOAT_EQ ((float) value->getDoubleAttribute ("value"), (float) param->getDoubleAttribute ("value"))
            << param->getStringAttribute ("id");
    }

    const auto expected = render (*original);
    EXPECT_GT (tailLevel (expected), 1.0e-3) << "no reverb tail";
    // The plug-in reports the preset's values as it runs, so a host's generic controls show them
    // (Mix runs 0 to 1, so its host value is the preset's own, 0.35 rather than the default 0.33).
    const auto presetMix = (float) preset->getChildByAttribute ("id", "Mix")->getDoubleAttribute ("value");
    const auto& hostParameters = original->getParameters();
    const auto hostMix = std::find_if (hostParameters.begin(), hostParameters.end(),
                                       [] (auto* param) { return param->getName (100) == "Mix"; });
    ASSERT_NE (hostMix, hostParameters.end());
    EXPECT_NEAR ((*hostMix)->getValue(), presetMix, 1.0e-6f);

    auto copy = create();
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_LT (rmsDifference (render (*copy), expected), 1.0e-6);
    // The host hears of the restored values as the plug-in runs.
    for (int i = 0; i < copy->getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (copy->getParameters()[i]->getValue(), original->getParameters()[i]->getValue())
            << copy->getParameters()[i]->getName (100);
    juce::MemoryBlock again;
    copy->getStateInformation (again);
    const auto copied = HostState (again).pluginState();
    ASSERT_NE (copied, nullptr);
    EXPECT_TRUE (copied->isEquivalentTo (restored.get(), false)) << copied->toString();

    auto other = juce::XmlElement (*restored);
    other.setAttribute ("SelectedIR", (preset->getIntAttribute ("SelectedIR") + 5) % 38);
    auto elsewhere = create();
    ASSERT_NE (elsewhere, nullptr);
    const auto otherState = state.withPluginState (other);
    elsewhere->setStateInformation (otherState.getData(), (int) otherState.getSize());
    const auto different = render (*elsewhere);
    EXPECT_GT (tailLevel (different), 1.0e-3) << "no reverb tail";
    EXPECT_GT (rmsDifference (different, expected), 0.1 * tailLevel (expected));
}

// A player's response travels inside the LV2 state as in any other (its audio after the
// state's XML, in the wrapper's state text): a new instance given the state plays it, with the
// file gone, and saves it again as it was.
TEST_F (Lv2Plugin, AStateWithAPlayersResponsePlaysItWithoutTheFile)
{
    juce::TemporaryFile file (".wav");
    {
        juce::AudioBuffer<float> response (2, 24000);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < response.getNumSamples(); ++n)
                response.setSample (ch, n, 0.4f * std::sin ((float) n * (0.05f + 0.01f * (float) ch)) * std::exp (-(float) n / 5000.0f));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (file.getFile().createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    const auto loaded = ResponseFiles::load (file.getFile());
    ASSERT_NE (loaded.file, nullptr) << loaded.problem;
    file.getFile().deleteFile();

    auto plain = create();
    ASSERT_NE (plain, nullptr);
    juce::MemoryBlock saved;
    plain->getStateInformation (saved);
    const HostState host (saved);
    juce::MemoryBlock own;
    own.fromBase64Encoding (host.turtle.substring (host.begin, host.end));
    const auto withFile = Document::editHostState (own, [&] (juce::XmlElement& xml)
    {
        auto* entry = xml.createNewChildElement (StateKeys::responseFile);
        entry->setAttribute (StateKeys::fileName, loaded.file->name);
        entry->setAttribute (StateKeys::filePlays, 1);
    }, &loaded.file->audio);
    ASSERT_TRUE (withFile.has_value());

    auto first = create();
    ASSERT_NE (first, nullptr);
    const auto state = host.withStateText (withFile->toBase64Encoding());
    first->setStateInformation (state.getData(), (int) state.getSize());
    const auto played = render (*first);
    EXPECT_GT (rmsDifference (played, render (*plain)), 0.1 * tailLevel (played)) << "the file does not play";

    juce::MemoryBlock again;
    first->getStateInformation (again);
    auto second = create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_LT (rmsDifference (render (*second), played), 1.0e-6);
    const auto kept = HostState (again).pluginState();
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (kept->getChildByName (StateKeys::responseFile), nullptr);
    EXPECT_EQ (kept->getChildByName (StateKeys::responseFile)->getIntAttribute (StateKeys::filePlays), 1);
}

// JUCE's wrapper decodes the state text before the plug-in sees it, and trusted its size: a
// negative one aborted the host (std::bad_alloc), a huge one allocated gigabytes. Any text that
// is not what the wrapper writes for a state the plug-in can take changes nothing; a good one
// still restores.
TEST_F (Lv2Plugin, AMalformedStateTextChangesNothing)
{
    auto source = create();
    auto target = create();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    const int twangTank = programNamed (*source, "Twang Tank");
    ASSERT_GE (twangTank, 0);
    source->setCurrentProgram (twangTank);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const HostState sourceState (saved);
    const auto sourceXml = sourceState.pluginState();
    ASSERT_NE (sourceXml, nullptr) << sourceState.turtle;
    const auto good = sourceState.turtle.substring (sourceState.begin, sourceState.end);
    const auto goodChars = good.fromFirstOccurrenceOf (".", false, false);

    const auto before = heldState (*target);
    ASSERT_NE (before, nullptr);
    ASSERT_FALSE (before->isEquivalentTo (sourceXml.get(), false));

    const juce::String cases[] = {
        // Sizes the decoder read as negative, or as gigabytes.
        "-1." + goodChars, "-2.", "4294967295." + goodChars, "-2147483648.", "2147483647.", "18446744073709551616.",
        // Larger than a state the plug-in takes (its XML and a player's response), and a
        // well-formed text of a megabyte of zeros, which is no state.
        juce::String ((juce::int64) Lv2StateText::maxStateBytes + 1) + ".",
        juce::String (1048585) + "." + juce::String::repeatedString ("A", (1048585 * 8 + 5) / 6),
        // Sizes that are not plain decimal digits.
        "+" + good, " " + good, "0x10." + goodChars, "1e3." + goodChars, "." + goodChars,
        // Sizes the characters do not match, and characters outside the alphabet.
        good.dropLastCharacters (1), good + "A", good.replaceCharacter (good.getLastCharacter(), '/'),
        good.replaceCharacter (good.getLastCharacter(), '='), good.dropLastCharacters (1) + juce::String::fromUTF8 ("\xc3\xa9"),
        // No text the decoder could read at all.
        "", "garbage", "12",
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 40));
        const auto state = sourceState.withStateText (text);
        target->setStateInformation (state.getData(), (int) state.getSize());
        const auto after = heldState (*target);
        ASSERT_NE (after, nullptr);
        EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << after->toString();
    }

    // The same host state with the text as the wrapper wrote it restores.
    target->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto after = heldState (*target);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (sourceXml.get(), false)) << after->toString();
}

// A preset bundle shared between users is listed like any other; choosing one of its presets
// whose state text has a negative size aborted the host. Now it changes nothing.
TEST_F (Lv2Plugin, ACraftedPresetIsListedAndChangesNothing)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    const auto bundle = folder.getChildFile ("Shared-Presets.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    const juce::StringArray sizes { "-1", "-2", "4294967295", "-2147483648", "2147483647" };
    juce::String manifest = prefixes, presets = prefixes;
    for (const auto& size : sizes)
    {
        const auto preset = "<urn:shared:size" + size + ">";
        manifest << preset << " a pset:Preset ; lv2:appliesTo <" << uri << "> ; rdfs:seeAlso <presets.ttl> .\n";
        presets << preset << " a pset:Preset ; lv2:appliesTo <" << uri << "> ; rdfs:label \"Size " << size << "\" ;\n"
                << "\tstate:state [ <" << uri << ":StateString> \"" << size << ".AAAA\" ] .\n";
    }
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText (manifest));
    ASSERT_TRUE (bundle.getChildFile ("presets.ttl").replaceWithText (presets));

    juce::LV2PluginFormat shared;
    juce::OwnedArray<juce::PluginDescription> found;
    search (shared, found, folder);
    auto instance = create (shared, found);
    ASSERT_NE (instance, nullptr);
    const auto held = heldState (*instance);
    ASSERT_NE (held, nullptr);
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size);
        const int program = programNamed (*instance, "Size " + size);
        ASSERT_GE (program, 0);
        instance->setCurrentProgram (program);
        const auto after = heldState (*instance);
        ASSERT_NE (after, nullptr);
        EXPECT_TRUE (after->isEquivalentTo (held.get(), false)) << after->toString();
    }
}
} // namespace
