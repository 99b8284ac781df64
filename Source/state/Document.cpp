#include "Document.h"

#include "KnownState.h"
#include "PresetManager.h"
#include "SafeXml.h"
#include "StateKeys.h"

namespace Document
{
juce::ValueTree fromHostState (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters)
{
    // Checked before parsing: a crafted state nested deeply enough would overflow the parser's stack.
    return fromXml (SafeXml::parseBinary (data, sizeInBytes), parameters);
}

juce::ValueTree fromXml (std::unique_ptr<juce::XmlElement> document, const juce::AudioProcessorValueTreeState& parameters)
{
    if (document == nullptr)
        return {};
    return KnownState::incomingState (*document, parameters);
}

void toHostState (juce::AudioProcessorValueTreeState& parameters, const juce::String& presetName,
                  std::optional<int> pendingResponse, juce::MemoryBlock& destination)
{
    auto copy = parameters.copyState();
    copy.setProperty (Utilities::PresetManager::presetNameIdentifier, presetName, nullptr);
    if (pendingResponse.has_value())
        copy.setProperty (StateKeys::selectedIr, *pendingResponse, nullptr);
    KnownState::matchResponseParameter (copy, parameters);
    auto xml = copy.createXml();
    if (xml == nullptr)
        return;

    // Written as it will be read back, and checked as it will be: a state this plug-in saves
    // must never be one it refuses. The name is the only free text; a name the check refuses
    // (an unpaired surrogate written as malformed UTF-8) is left out rather than the state.
    KnownState::keepOnlyKnown (*xml, parameters);
    if (SafeXml::check (xml->toString (juce::XmlElement::TextFormat().singleLine())) != SafeXml::Verdict::accepted)
        xml->setAttribute (Utilities::PresetManager::presetNameIdentifier, juce::String());
    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}
} // namespace Document
