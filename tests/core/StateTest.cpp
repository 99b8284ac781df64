#include "support/ProcessorHarness.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock stateOf (AudioPluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::vector<float> parameterValues (AudioPluginAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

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
    EXPECT_FALSE (xml->hasAttribute ("SelectedIR"));
    EXPECT_EQ (xml->getNumChildElements(), 11);
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "Mix")->getDoubleAttribute ("value"), 0.33f);

    // Restoring it changes nothing and loads nothing: the default response keeps playing.
    h->presetManager.setCurrentPresetName ("Something");
    const auto before = parameterValues (*h.processor);
    h->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (parameterValues (*h.processor), before);
    EXPECT_EQ (h->presetManager.getCurrentPresetName(), "");
    ASSERT_TRUE (h->loadedImpulseResponse.has_value());
    EXPECT_EQ (h->loadedImpulseResponse->data, h->impulseResponses[AudioPluginAudioProcessor::defaultImpulseResponse].data);
}

TEST (State, RoundTripRestoresParametersResponseAndPresetName)
{
    ProcessorHarness source;
    source.prepare (44100.0);
    source.set ("Mix", 0.8f);
    source.set ("Drive", 12.0f);
    source.set ("HiFi", 1.0f);
    source->parameters.state.setProperty (AudioPluginAudioProcessor::selected_ir, 17, nullptr);
    source.load (17);
    source->presetManager.setCurrentPresetName ("Dark Room");
    auto block = stateOf (*source.processor);

    ProcessorHarness target;
    target.prepare (44100.0);
    target->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (parameterValues (*target.processor), parameterValues (*source.processor));
    EXPECT_EQ (target->presetManager.getCurrentPresetName(), "Dark Room");
    EXPECT_EQ (target->irLeft, source->irLeft);
    EXPECT_EQ ((int) target->parameters.state[AudioPluginAudioProcessor::selected_ir], 17);
    EXPECT_EQ (target->parameters.state[Utilities::PresetManager::presetNameIdentifier].toString(), "Dark Room");
}

TEST (State, SelectedResponseIndexRules)
{
    struct Case
    {
        const char* selected;
        const void* expectedData; // nullptr: nothing loaded, the default response stays
    };
    const Case cases[] = {
        { "0", BinaryData::_202W_wav },
        { "37", BinaryData::TR2_Mod_Delay_wav },
        { "38", nullptr },
        { "-1", nullptr },
        { "banana", BinaryData::_202W_wav }, // not a number: converts to 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected);
        ProcessorHarness h;
        h.prepare (44100.0);
        auto block = binaryOf (juce::String ("<op SelectedIR=\"") + c.selected
                               + "\"><PARAM id=\"Mix\" value=\"0.6\"/></op>");
        h->setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (h->loadedImpulseResponse.has_value());
        EXPECT_EQ (h->loadedImpulseResponse->data, c.expectedData != nullptr ? c.expectedData : BinaryData::HR12_wav);
        EXPECT_NEAR (h->parameters.getRawParameterValue ("Mix")->load(), 0.6f, 1e-6f); // replaced in every case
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
    const auto store = h->irLeft;

    const char junk[] = "definitely not a state";
    auto foreign = binaryOf ("<other SelectedIR=\"3\" presetName=\"x\"><PARAM id=\"Mix\" value=\"0.1\"/></other>");
    auto otherCase = binaryOf ("<OP SelectedIR=\"3\" presetName=\"x\"><PARAM id=\"Mix\" value=\"0.1\"/></OP>");
    struct Blob
    {
        const void* data;
        int size;
    };
    for (auto blob : { Blob { junk, (int) sizeof (junk) }, Blob { foreign.getData(), (int) foreign.getSize() },
                       Blob { otherCase.getData(), (int) otherCase.getSize() }, Blob { nullptr, 0 }, Blob { junk, 3 } })
    {
        h->setStateInformation (blob.data, blob.size);
        EXPECT_EQ (parameterValues (*h.processor), before);
        EXPECT_EQ (h->presetManager.getCurrentPresetName(), "Keep Me");
        EXPECT_EQ (h->irLeft, store);
        EXPECT_EQ (h->parameters.state.getType().toString(), "op");
    }
}
TEST (State, NonFiniteParameterValuesFallBackToTheirDefaults)
{
    ProcessorHarness h;
    h.set ("Mix", 0.8f);
    h.set ("Drive", 20.0f);
    auto block = binaryOf ("<op><PARAM id=\"Mix\" value=\"nan\"/><PARAM id=\"Drive\" value=\"-inf\"/>"
                           "<PARAM id=\"Decay\" value=\"0.5\"/></op>");
    h->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Mix")->load(), 0.33f);
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Drive")->load(), 1.0f);
    EXPECT_FLOAT_EQ (h->parameters.getRawParameterValue ("Decay")->load(), 0.5f);

    // Nothing non-finite is saved again.
    auto saved = stateOf (*h.processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* parameter : xml->getChildIterator())
        EXPECT_TRUE (std::isfinite (parameter->getDoubleAttribute ("value"))) << parameter->getStringAttribute ("id");
}
} // namespace
