/*
 * Saves and restores the processor's state, as a host does and as preset files do, and checks what
 * survives. The helpers turn XML text into the binary form given to setStateInformation(), or read
 * a saved state back, so a test can compare parameters, playing response and preset name before
 * and after. Tests move values away from their defaults, or from those in the restored state, so
 * that a restore that did nothing can be told from one that worked. Those touching preset files
 * first redirect the home folder.
 */
#include "state/KnownState.h"
#include "state/SafeXml.h"
#include "support/ProcessorHarness.h"
#include "support/ScopedTemporaryHome.h"

#include <BinaryData.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock stateOf (AudioPluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The values are normalised to 0..1 and in the processor's own parameter order, so lists from two
// instances can be compared index by index.
std::vector<float> parameterValues (AudioPluginAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// The text is parsed and written out again by JUCE, so it must be well-formed: parseXML() returns
// null otherwise, and the result is dereferenced. Its escaping is JUCE's and not the caller's.
juce::MemoryBlock binaryOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

TEST (State, AFreshInstanceSavesItsDefaultsAndAnEmptyPresetName)
{
    ProcessorHarness h;
    auto block = stateOf (*h.processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("op"));
    EXPECT_TRUE (xml->hasAttribute ("presetName"));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "");
    // The attribute appears only once a response has been picked, so its absence means that none
    // was chosen.
    EXPECT_FALSE (xml->hasAttribute ("SelectedIR"));
    EXPECT_EQ (xml->getNumChildElements(), 12);
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "Mix")->getDoubleAttribute ("value"), 0.33f);

    // Restoring it changes nothing and loads nothing: the default response keeps playing.
    h->presetManager.setCurrentPresetName ("Something");
    const auto before = parameterValues (*h.processor);
    h->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (parameterValues (*h.processor), before);
    EXPECT_EQ (h->presetManager.getCurrentPresetName(), "");
    ASSERT_TRUE (h->loadedImpulseResponse.has_value());
    // Which response is playing is told by comparing its data with that of the bank entry.
    EXPECT_EQ (h->loadedImpulseResponse->data, h->impulseResponses[AudioPluginAudioProcessor::defaultImpulseResponse].data);
}

TEST (State, RoundTripRestoresParametersResponseAndPresetName)
{
    ProcessorHarness source;
    source.prepare (44100.0);
    source.set ("Mix", 0.8f);
    source.set ("Drive", 12.0f);
    source.set ("HiFi", 1.0f);
    // This property is what the saved state names the response by; 17 is not the default, so the
    // target must really switch.
    source->parameters.state.setProperty (AudioPluginAudioProcessor::selected_ir, 17, nullptr);
    source.load (17);
    source->presetManager.setCurrentPresetName ("Dark Room");
    auto block = stateOf (*source.processor);

    ProcessorHarness target;
    target.prepare (44100.0);
    target->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (parameterValues (*target.processor), parameterValues (*source.processor));
    EXPECT_EQ (target->presetManager.getCurrentPresetName(), "Dark Room");
    EXPECT_EQ (target->liveEngines().irLeft(), source->liveEngines().irLeft());
    EXPECT_EQ ((int) target->parameters.state[AudioPluginAudioProcessor::selected_ir], 17);
    // The name lives in the parameter tree as well as in the preset manager, and a restore has to
    // bring both up to date.
    EXPECT_EQ (target->parameters.state[Utilities::PresetManager::presetNameIdentifier].toString(), "Dark Room");
}

// "SelectedIR" names a response only as an exact whole number within the bank; anything else
// keeps the one playing (JUCE's own reader would take "12abc" as 12 and wrap "4294967301" to 5).
TEST (State, SelectedResponseIndexRules)
{
    constexpr int playing = AudioPluginAudioProcessor::defaultImpulseResponse;
    struct Case
    {
        const char* selected;
        int expected;
    };
    // The bank ends at 37, so 38 is the first index refused. Leading zeros and surrounding spaces
    // are accepted, but signs, hex, fractions and trailing letters are not.
    const Case cases[] = {
        { "0", 0 },       { "37", 37 },      { "05", 5 },         { " 12 ", 12 },       { "38", playing },
        { "-1", playing }, { "banana", playing }, { "12abc", playing }, { "0x10", playing }, { "7.9", playing },
        { "4294967301", playing }, { "", playing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected);
        ProcessorHarness h;
        h.prepare (44100.0);
        // There is no "Response" parameter in this state, so nothing else can name a response when
        // the attribute is refused.
        auto block = binaryOf (juce::String ("<op SelectedIR=\"") + c.selected
                               + "\"><PARAM id=\"Mix\" value=\"0.6\"/></op>");
        h->setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (h->loadedImpulseResponse.has_value());
        EXPECT_EQ (h->loadedImpulseResponse->data, h->impulseResponses[(size_t) c.expected].data);
        EXPECT_NEAR (h->parameters.getRawParameterValue ("Mix")->load(), 0.6f, 1e-6f); // replaced in every case
    }
}

// What a host's undo or A/B does: it restores a state it saved earlier, perhaps before any response
// was chosen (then only the "Response" parameter names one), after automation moved the response.
TEST (State, ARestoredStateNamesItsResponseBySelectedIrElseByItsResponseParameter)
{
    // Differs from every response that the cases name, so keeping the current one cannot be
    // mistaken for choosing one.
    constexpr int playing = 30;
    struct Case
    {
        const char* what;
        const char* attributes;
        const char* responseValue; // nullptr: no "Response" parameter in the state
        int expected;
    };
    // The last case fixes the precedence: a SelectedIR that is present but invalid does not hand
    // over to Response 9, it keeps the playing response. Response is consulted only when
    // SelectedIR is absent.
    const Case cases[] = {
        { "a fresh instance's state", "", "23", 23 },
        { "SelectedIR wins", "SelectedIR=\"5\"", "9", 5 },
        { "Response alone", "", "9", 9 },
        { "neither (an old state)", "", nullptr, playing },
        { "a Response that is no step", "", "7.5", playing },
        { "a Response past the bank", "", "38", playing },
        { "a SelectedIR past the bank, with a Response", "SelectedIR=\"38\"", "9", playing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness h;
        h.prepare (44100.0);
        h->selectResponse (playing);
        ASSERT_EQ (h->loadedImpulseResponse->data, h->impulseResponses[playing].data);

        juce::String text ("<op ");
        text << c.attributes << "><PARAM id=\"Mix\" value=\"0.6\"/>";
        if (c.responseValue != nullptr)
            text << "<PARAM id=\"Response\" value=\"" << c.responseValue << "\"/>";
        auto block = binaryOf (text + "</op>");
        h->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (h->loadedImpulseResponse->data, h->impulseResponses[(size_t) c.expected].data);
        // The playing response, the state property and the "Response" parameter must agree after
        // each restore, including those that kept the old response; otherwise the next save would
        // name a different one.
        EXPECT_EQ ((int) h->parameters.state[AudioPluginAudioProcessor::selected_ir], c.expected);
        auto* response = h->parameters.getParameter ("Response");
        // getValue() is normalised, so it is converted back to the index and rounded before
        // comparing.
        EXPECT_EQ (juce::roundToInt (response->convertFrom0to1 (response->getValue())), c.expected);
    }
}

TEST (State, UnreadableOrForeignDataChangesNothing)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    h.set ("Mix", 0.9f);
    h.load (5);
    h->presetManager.setCurrentPresetName ("Keep Me");
    const auto before = parameterValues (*h.processor);
    const auto store = h->liveEngines().irLeft();

    const char junk[] = "definitely not a state";
    auto foreign = binaryOf ("<other SelectedIR=\"3\" presetName=\"x\"><PARAM id=\"Mix\" value=\"0.1\"/></other>");
    auto otherCase = binaryOf ("<OP SelectedIR=\"3\" presetName=\"x\"><PARAM id=\"Mix\" value=\"0.1\"/></OP>");
    struct Blob
    {
        const void* data;
        int size;
    };
    // One instance takes all blobs in turn: plain text, a foreign root tag, the right tag in the
    // wrong case, a null pointer of size 0, and 3 bytes, too short for any header.
    for (auto blob : { Blob { junk, (int) sizeof (junk) }, Blob { foreign.getData(), (int) foreign.getSize() },
                       Blob { otherCase.getData(), (int) otherCase.getSize() }, Blob { nullptr, 0 }, Blob { junk, 3 } })
    {
        h->setStateInformation (blob.data, blob.size);
        EXPECT_EQ (parameterValues (*h.processor), before);
        EXPECT_EQ (h->presetManager.getCurrentPresetName(), "Keep Me");
        EXPECT_EQ (h->liveEngines().irLeft(), store);
        // Adopting a foreign tree would change the root's type, and every later save would then
        // carry a tag that restoring refuses.
        EXPECT_EQ (h->parameters.state.getType().toString(), "op");
    }
}

/* A value with an exponent too long for an int once overflowed JUCE's number reader. */
TEST (State, NonFiniteOrUnreadableParameterValuesFallBackToTheirDefaults)
{
    ProcessorHarness h;
    // Moved off their defaults first, so that falling back (Mix 0.8 to 0.33, Drive 20 to 1)
    // differs from keeping the old value.
    h.set ("Mix", 0.8f);
    h.set ("Drive", 20.0f);
    h.set ("Lowpass", 500.0f);
    h.set ("Highpass", 500.0f);
    // The four bad values are a NaN, an infinity, an overflowing exponent and a word. Decay is
    // valid and must still be applied, so one bad value does not discard the rest of the state.
    auto block = binaryOf ("<op><PARAM id=\"Mix\" value=\"nan\"/><PARAM id=\"Drive\" value=\"-inf\"/>"
                           "<PARAM id=\"Lowpass\" value=\"1e8000000000\"/><PARAM id=\"Highpass\" value=\"loud\"/>"
                           "<PARAM id=\"Decay\" value=\"0.5\"/></op>");
    h->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Mix")->load(), 0.33f);
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Drive")->load(), 1.0f);
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Lowpass")->load(), 20000.0f);
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Highpass")->load(), 20.0f);
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Decay")->load(), 0.5f);

    // Nothing non-finite is saved again.
    auto saved = stateOf (*h.processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    // The bad values must not linger as text in the tree, where the next save would write them out
    // again.
    for (auto* parameter : xml->getChildIterator())
        EXPECT_TRUE (std::isfinite (parameter->getDoubleAttribute ("value"))) << parameter->getStringAttribute ("id");
}

/** The shape of what the plug-in writes: on the root only presetName (and SelectedIR once a
    response was picked), and one PARAM per parameter holding only its id and value. */
void expectOnlyKnownContent (const juce::XmlElement& state, AudioPluginAudioProcessor& p)
{
    EXPECT_TRUE (state.hasTagName ("op"));
    for (int i = 0; i < state.getNumAttributes(); ++i)
        EXPECT_TRUE (state.getAttributeName (i) == "presetName" || state.getAttributeName (i) == "SelectedIR")
            << state.getAttributeName (i);
    juce::StringArray ids;
    for (auto* child : state.getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        for (int i = 0; i < child->getNumAttributes(); ++i)
            EXPECT_TRUE (child->getAttributeName (i) == "id" || child->getAttributeName (i) == "value") << child->getAttributeName (i);
        ids.add (child->getStringAttribute ("id"));
        EXPECT_NE (p.parameters.getParameter (ids[ids.size() - 1]), nullptr) << ids[ids.size() - 1];
    }
    // Compares case-sensitively. If removing duplicates shortens the list, some id occurred twice;
    // together with a count of 12 children this means 12 different known parameters.
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), state.getNumChildElements());
}

/** The text in the binary wrapping as a host hands it over, unchanged (binaryOf would escape
    the '>' that a host may well leave as they are). */
juce::MemoryBlock rawBinaryOf (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Reads through SafeXml instead of JUCE's own reader, so a null result means that the state would
// not be accepted back.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return SafeXml::parseBinary (block.getData(), (int) block.getSize());
}

TEST (State, AFreshStateHoldsOnlyWhatThePluginKnows)
{
    ProcessorHarness h;
    auto xml = xmlOf (stateOf (*h.processor));
    ASSERT_NE (xml, nullptr);
    // The single attribute is presetName; SelectedIR is missing because nothing was picked.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getNumChildElements(), 12);
    expectOnlyKnownContent (*xml, *h.processor);
}

// Restored states keep only what the plug-in writes, so a crafted one cannot grow on the way
// back out (escaping) or make every later save slow (thousands of properties in a list).
TEST (State, UnknownContentIsDroppedOnRestoreAndEveryRoundTripReadsBack)
{
    const auto params = juce::String ("<PARAM id=\"Mix\" value=\"0.7\"/><PARAM id=\"Drive\" value=\"9\"/>");
    juce::String manyAttributes;
    for (int i = 0; i < 60000; ++i)
        manyAttributes << " a" << i << "=\"x\"";

    // The temporary instance lives until the end of this statement, and load() copies the float
    // out before it goes.
    const float defaultDecay = ProcessorHarness()->parameters.getRawParameterValue ("Decay")->load();

    struct Case
    {
        const char* what;
        juce::String state;
    };
    // Each state must come out with Mix 0.7, Drive 9 and the default Decay. In the third case this
    // means that the Mix nested in another tag is ignored and that the first of two direct Mix
    // entries wins over the second.
    const Case cases[] = {
        // 300 KB of '>' escape to 1.2 MB, past what a state may be read back at.
        { "an attribute that grows when escaped",
          "<op unknown=\"" + juce::String::repeatedString (">", 300000) + "\" SelectedIR=\"3\">" + params + "</op>" },
        { "60,000 unknown root attributes", "<op" + manyAttributes + " presetName=\"Hall\">" + params + "</op>" },
        { "unknown children, ids and attributes, a second Mix, a known id on another tag",
          "<op><other><PARAM id=\"Mix\" value=\"0.1\"/></other><PARAM id=\"Nope\" value=\"1\"/>"
          "<PARAM id=\"Mix\" value=\"0.7\" extra=\"" + juce::String::repeatedString ("&lt;", 20000) + "\"/>"
          "<PARAM id=\"Mix\" value=\"0.2\"/><param id=\"Decay\" value=\"0.1\"/><PARAM id=\"Drive\" value=\"9\"/>text</op>" },
        // Numbers are kept as numbers, which is also how they are read.
        { "huge numbers as text",
          "<op SelectedIR=\"" + juce::String::repeatedString ("0", 200000) + "3\">"
          "<PARAM id=\"Mix\" value=\"0.7" + juce::String::repeatedString ("0", 200000) + "\"/><PARAM id=\"Drive\" value=\"9\"/></op>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The restore must get past the parser's limits; a state refused there would never reach
        // the filter this test is about.
        ASSERT_EQ (SafeXml::check (c.state), SafeXml::Verdict::accepted);
        ProcessorHarness h;
        h.prepare (44100.0);
        // Wrapped raw, because binaryOf would already escape the '>' characters and so change the
        // size under test.
        const auto restored = rawBinaryOf (c.state);
        h->setStateInformation (restored.getData(), (int) restored.getSize());
        EXPECT_NEAR (h->parameters.getRawParameterValue ("Mix")->load(), 0.7f, 1e-6f);
        EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Drive")->load(), 9.0f);
        EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Decay")->load(), defaultDecay); // a lower-case tag is no PARAM

        const auto saved = stateOf (*h.processor);
        // Inputs of hundreds of kilobytes must shrink to the 12 parameters and a few attributes,
        // well under 2 KB.
        EXPECT_LT (saved.getSize(), 2048u);
        auto xml = xmlOf (saved);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumChildElements(), 12);
        expectOnlyKnownContent (*xml, *h.processor);

        // Saved again by another instance, it reads back the same.
        ProcessorHarness again;
        again->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (parameterValues (*again.processor), parameterValues (*h.processor));
        // The response too: a state naming none saves the parameter, which names it on restore.
        ASSERT_TRUE (again->loadedImpulseResponse.has_value() && h->loadedImpulseResponse.has_value());
        EXPECT_EQ (again->loadedImpulseResponse->data, h->loadedImpulseResponse->data);
    }
}

TEST (State, PresetNamesLongerThanAnyFileNameAreDropped)
{
    // A quote is one byte in the name but six as &quot; in XML. A name of exactly the limit must
    // be kept, so the limit counts the unescaped bytes.
    const auto fitting = juce::String::repeatedString ("\"", KnownState::maxPresetNameBytes);
    // The repeated character takes two bytes in UTF-8, so half as many of them fill the limit
    // exactly.
    const auto wideFitting = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), KnownState::maxPresetNameBytes / 2);
    struct Case
    {
        juce::String name, kept;
    };
    const Case cases[] = {
        { "Dark Room", "Dark Room" },
        { fitting, fitting },
        { fitting + "x", "" },
        { wideFitting, wideFitting },
        { wideFitting + "x", "" }, // one byte over, though fewer characters than the limit
        { juce::String::repeatedString (">", 300000), "" },
    };
    for (const auto& c : cases)
    {
        // Only the first 20 characters are traced, since one name is 300,000 long.
        SCOPED_TRACE (c.name.substring (0, 20));
        ProcessorHarness h;
        // A dropped name must leave an empty one, not this earlier name.
        h->presetManager.setCurrentPresetName ("Before");
        // A bare quote would end the attribute, so quotes are escaped by hand, while '>' stays as
        // it is.
        const auto block = rawBinaryOf ("<op presetName=\"" + c.name.replace ("\"", "&quot;") + "\"/>");
        h->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h->presetManager.getCurrentPresetName(), c.kept);
        auto saved = xmlOf (stateOf (*h.processor));
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("presetName"), c.kept);
    }
}

// Whatever name the host or the user gave, the state written is one the plug-in reads back.
TEST (State, AStateItSavesIsAlwaysOneItReads)
{
    // 0xd800 is half of a surrogate pair, which is no character by itself; the 0 ends the string.
    const juce::juce_wchar unpaired[] = { 'A', 0xd800, 'B', 0 };
    const auto quotes = juce::String::repeatedString ("\"", KnownState::maxPresetNameBytes);
    // Each name strains the writer differently: an invalid code point, control characters that XML
    // restricts or normalises, a name at the limit that grows sixfold when escaped, and one far
    // over the limit.
    const juce::String names[] = { juce::String (juce::CharPointer_UTF32 (unpaired)), "tab\tand\rreturn\x01",
                                   quotes, juce::String::repeatedString (">", 300000) };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 20));
        ProcessorHarness source;
        source.set ("Mix", 0.8f);
        source->presetManager.setCurrentPresetName (name);
        const auto saved = stateOf (*source.processor);
        ASSERT_NE (xmlOf (saved), nullptr);

        ProcessorHarness target;
        target->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_NEAR (target->parameters.getRawParameterValue ("Mix")->load(), 0.8f, 1e-6f);
        // Names within the limit must return unchanged, control characters included; a longer one
        // comes back empty while the parameters are still restored.
        EXPECT_EQ (target->presetManager.getCurrentPresetName(),
                   name.getNumBytesAsUTF8() <= (size_t) KnownState::maxPresetNameBytes ? name : juce::String());
    }
}

// A preset file goes through the same filter, so saving it again as a preset or in a host's
// project writes only what is known.
TEST (State, LoadingAPresetKeepsOnlyKnownContent)
{
    // Comes before everything that looks up the preset folder, which is found through HOME, and is
    // destroyed last, so no preset is read from or written to the real home.
    ScopedTemporaryHome home;
    ProcessorHarness h;
    const auto file = Utilities::PresetManager::userPresetDirectory().getChildFile ("Crafted.preset");
    ASSERT_TRUE (file.replaceWithText ("<op unknown=\"" + juce::String::repeatedString (">", 300000) + "\" presetName=\"Crafted\">"
                                       "<PARAM id=\"Mix\" value=\"0.7\" extra=\"1\"/><junk/></op>"));
    h->presetManager.loadPreset ("Crafted");
    EXPECT_NEAR (h->parameters.getRawParameterValue ("Mix")->load(), 0.7f, 1e-6f);
    // Looks at the tree in memory and not at a saved copy, so the filtering must happen on loading
    // already.
    expectOnlyKnownContent (*h->parameters.copyState().createXml(), *h.processor);

    ASSERT_TRUE (h->presetManager.savePreset ("Saved Again"));
    const auto again = Utilities::PresetManager::userPresetDirectory().getChildFile ("Saved Again.preset");
    EXPECT_LT (again.getSize(), 2048);
    EXPECT_NE (SafeXml::parseFile (again), nullptr);
}

// A preset that never ends (a link to /dev/zero) or blocks (a FIFO) is neither listed nor read.
TEST (State, PresetsThatAreNotRegularFilesAreNeitherListedNorLoaded)
{
    ScopedTemporaryHome home;
    ProcessorHarness h;
    h.set ("Mix", 0.9f);
    const auto folder = Utilities::PresetManager::userPresetDirectory();
    // An ordinary preset beside the two special ones shows that the listing skips those and does
    // not simply come back empty.
    ASSERT_TRUE (folder.getChildFile ("Real.preset").replaceWithText ("<op><PARAM id=\"Mix\" value=\"0.4\"/></op>"));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("Zero.preset"), true));
    // Opening a FIFO for reading normally waits until something opens it for writing, which never
    // happens here.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Fifo.preset").getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_EQ (Utilities::PresetManager::getAllUserPresetNames(), juce::StringArray ("Real"));
    for (const char* name : { "Zero", "Fifo" })
    {
        // Loading runs on a thread of its own so that this one can give up after 10 s. Returning
        // from the test would not help, because the future's destructor waits for the thread;
        // hence the immediate exit below.
        auto loading = std::async (std::launch::async, [&] { h->presetManager.loadPreset (name); });
        if (loading.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            std::fprintf (stderr, "loading the preset %s did not end within 10 s\n", name);
            std::_Exit (1); // a blocked or endless read cannot be stopped otherwise
        }
        EXPECT_NEAR (h->parameters.getRawParameterValue ("Mix")->load(), 0.9f, 1e-6f) << name;
        EXPECT_NE (h->presetManager.getCurrentPresetName(), name);
    }
    // The same instance must still load a regular preset after the refused ones.
    h->presetManager.loadPreset ("Real");
    EXPECT_NEAR (h->parameters.getRawParameterValue ("Mix")->load(), 0.4f, 1e-6f);
}
} // namespace
