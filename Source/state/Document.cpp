#include "Document.h"

#include "KnownState.h"
#include "PresetManager.h"
#include "SafeXml.h"
#include "StateKeys.h"
#include "engine/ResponseFile.h"

namespace Document
{
namespace
{
/** JUCE's binary wrapping of XML begins with this, then the text's length. */
constexpr juce::uint32 xmlMagic = 0x21324356;
/** The part after the XML that carries a player's response: this, its length, its bytes. */
constexpr juce::uint32 audioMagic = 0x46524344; // "DCRF", little-endian

/** Keeps the tree's player's response only if its audio is one the plug-in could play: a
    preset or state whose audio is missing or damaged plays its "SelectedIR". */
void checkResponseFile (juce::ValueTree& tree)
{
    auto file = tree.getChildWithName (StateKeys::responseFile);
    if (! file.isValid())
        return;
    const auto* audio = file[StateKeys::fileAudio].getBinaryData();
    if (audio == nullptr || ! ResponseFiles::isPlayable (*audio))
        tree.removeChild (file, nullptr);
}
} // namespace

int xmlPartBytes (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return sizeInBytes;
    // The wrapping: magic, the text's length, the text and a terminating zero.
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    return length + 9 < (juce::int64) sizeInBytes ? (int) length + 9 : sizeInBytes;
}

namespace
{
/** The player's response after a state's XML, if it is there whole and within bounds. */
std::optional<juce::MemoryBlock> audioPartOf (const void* data, int sizeInBytes)
{
    const int xmlBytes = xmlPartBytes (data, sizeInBytes);
    const auto* rest = static_cast<const char*> (data) + xmlBytes;
    const auto restBytes = (std::size_t) (sizeInBytes - xmlBytes);
    if (restBytes < 8 || juce::ByteOrder::littleEndianInt (rest) != audioMagic
        || (std::size_t) juce::ByteOrder::littleEndianInt (rest + 4) != restBytes - 8 || restBytes - 8 > ResponseFiles::maxAudioBytes)
        return std::nullopt;
    return juce::MemoryBlock (rest + 8, restBytes - 8);
}

/** Writes the part after the XML that carries `audio`. */
void appendAudioPart (juce::MemoryBlock& destination, const juce::MemoryBlock& audio)
{
    juce::MemoryOutputStream out (destination, true);
    out.writeInt ((int) audioMagic);
    out.writeInt ((int) audio.getSize());
    out << audio;
}
} // namespace

juce::ValueTree fromHostState (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters)
{
    // The XML and, after it, a player's response. Each part is checked on its own; the XML
    // before parsing, as a crafted state nested deeply enough would overflow the parser's stack.
    const auto audio = audioPartOf (data, sizeInBytes);
    return fromXml (SafeXml::parseBinary (data, xmlPartBytes (data, sizeInBytes)), parameters, audio ? &*audio : nullptr);
}

std::optional<juce::MemoryBlock> editHostState (const juce::MemoryBlock& state, const std::function<void (juce::XmlElement&)>& edit,
                                                const juce::MemoryBlock* newAudio)
{
    auto xml = SafeXml::parseBinary (state.getData(), xmlPartBytes (state.getData(), (int) state.getSize()));
    if (xml == nullptr)
        return std::nullopt;
    edit (*xml);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    if (newAudio != nullptr)
        appendAudioPart (edited, *newAudio);
    else if (const auto audio = audioPartOf (state.getData(), (int) state.getSize()))
        appendAudioPart (edited, *audio);
    return edited;
}

juce::ValueTree fromXml (std::unique_ptr<juce::XmlElement> document, const juce::AudioProcessorValueTreeState& parameters,
                         const juce::MemoryBlock* audio)
{
    if (document == nullptr)
        return {};
    auto tree = KnownState::incomingState (*document, parameters);
    if (! tree.isValid())
        return tree;
    if (auto file = tree.getChildWithName (StateKeys::responseFile); file.isValid() && audio != nullptr)
        file.setProperty (StateKeys::fileAudio, *audio, nullptr);
    checkResponseFile (tree);
    return tree;
}

void toHostState (juce::AudioProcessorValueTreeState& parameters, const juce::String& presetName,
                  std::optional<int> pendingResponse, juce::MemoryBlock& destination)
{
    auto copy = parameters.copyState();
    copy.setProperty (Utilities::PresetManager::presetNameIdentifier, presetName, nullptr);
    auto file = copy.getChildWithName (StateKeys::responseFile);
    if (pendingResponse.has_value())
    {
        copy.setProperty (StateKeys::selectedIr, *pendingResponse, nullptr);
        if (file.isValid())
            file.setProperty (StateKeys::filePlays, false, nullptr);
    }
    KnownState::matchResponseParameter (copy, parameters);

    // The response's audio goes after the XML, as it is: in the XML it would grow by a third.
    juce::MemoryBlock audio;
    if (file.isValid())
    {
        if (const auto* bytes = file[StateKeys::fileAudio].getBinaryData())
            audio = *bytes;
        file.removeProperty (StateKeys::fileAudio, nullptr);
        if (audio.isEmpty())
            copy.removeChild (file, nullptr);
    }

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

    if (! audio.isEmpty())
        appendAudioPart (destination, audio);
}
} // namespace Document
