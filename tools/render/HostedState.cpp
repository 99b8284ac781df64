#include "HostedState.h"

#include "state/RegularFile.h"
#include "state/Document.h"
#include "state/SafeXml.h"

namespace HostedState
{
namespace
{
constexpr const char* privateDataMagic = "JUCEPrivateData";

/** Drops the plug-in wrapper's private trailer: [0:int64][tree][size:int64][magic]. */
juce::MemoryBlock withoutPrivateTrailer (const juce::MemoryBlock& data)
{
    const auto magicSize = std::strlen (privateDataMagic);
    auto size = data.getSize();
    if (size < magicSize + 2 * sizeof (juce::uint64))
        return data;

    auto* bytes = static_cast<const char*> (data.getData());
    if (std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) != 0)
        return data;

    juce::uint64 treeSize = 0;
    std::memcpy (&treeSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (treeSize));
    treeSize = juce::ByteOrder::swapIfBigEndian (treeSize);
    const auto trailer = treeSize + magicSize + 2 * sizeof (juce::uint64);
    if (trailer > size)
        return data;
    return juce::MemoryBlock (bytes, size - trailer);
}
} // namespace

std::optional<juce::MemoryBlock> read (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    // JUCE's own hosting wrote this around the plug-in's state (which may carry a player's
    // response of megabytes): read as JUCE reads it, within the largest state a plug-in writes.
    if (hostState.getSize() > 2 * Document::maxHostStateBytes)
        return std::nullopt;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return std::nullopt;

    auto* component = xml->getChildByName ("IComponent");
    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock componentState;
    if (! componentState.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;
    return withoutPrivateTrailer (componentState);
}

void write (juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorState)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (processorState.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

bool restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorState)
{
    // Whether the plug-in takes a state is decided by its own rule, applied to exactly these
    // bytes: the same guarded parse, and the tag of the state it holds itself. Reading back
    // what it then holds cannot tell: it writes a taken state again in its own form
    // ("SelectedIR" 05 as 5, an over-long preset name emptied, unknown attributes dropped).
    auto written = SafeXml::parseBinary (processorState.getData(), Document::xmlPartBytes (processorState.getData(), (int) processorState.getSize()));
    auto held = read (instance);
    auto own = held ? SafeXml::parseBinary (held->getData(), Document::xmlPartBytes (held->getData(), (int) held->getSize())) : nullptr;
    if (written == nullptr || own == nullptr || written->getTagName() != own->getTagName())
        return false;
    write (instance, processorState);
    return true;
}

std::optional<juce::MemoryBlock> fromFile (const juce::File& file, juce::String& whyNot)
{
    auto failure = RegularFileStream::Failure::none;
    auto stream = RegularFileStream::open (file, failure, whyNot);
    if (stream == nullptr)
    {
        if (failure != RegularFileStream::Failure::notRegular)
            whyNot = "empty or unreadable";
        return std::nullopt;
    }

    // Checked before anything parses it: a crafted file nested deeply enough would overflow
    // the XML parser's stack, here and in the plug-in. The limit holds while reading, as a
    // file's reported size need not be what it holds.
    constexpr size_t limit = std::max (Document::maxHostStateBytes, (size_t) SafeXml::maxDocumentBytes + (size_t) SafeXml::maxEmbeddedChars);
    juce::MemoryBlock bytes;
    char chunk[8192];
    for (int got; (got = stream->read (chunk, (int) sizeof (chunk))) > 0;)
    {
        if (bytes.getSize() + (size_t) got > limit)
        {
            whyNot = SafeXml::describe (SafeXml::Verdict::tooLarge);
            return std::nullopt;
        }
        bytes.append (chunk, (size_t) got);
    }
    if (stream->failed() || bytes.isEmpty())
    {
        whyNot = "empty or unreadable";
        return std::nullopt;
    }

    // A saved host state is already in the binary wrapping; a preset file is the plain XML
    // of the same tree.
    // A host state may carry a player's response after its XML: only the XML is read here, and
    // the state goes to the plug-in whole, which checks the rest.
    auto verdict = SafeXml::Verdict::accepted;
    const bool binary = bytes.getSize() > 8 && juce::ByteOrder::littleEndianInt (bytes.getData()) == 0x21324356;
    auto xml = SafeXml::parseBinary (bytes.getData(), Document::xmlPartBytes (bytes.getData(), (int) bytes.getSize()), &verdict);
    if (xml != nullptr && binary)
        return bytes;
    if (xml == nullptr && verdict == SafeXml::Verdict::accepted)
        xml = SafeXml::parse (bytes.toString(), &verdict);

    if (xml == nullptr)
    {
        whyNot = verdict == SafeXml::Verdict::accepted ? juce::String ("not a state or preset") : SafeXml::describe (verdict);
        return std::nullopt;
    }

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}
} // namespace HostedState
