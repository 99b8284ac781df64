#include "SettingsGuard.h"

#include "RegularFile.h"
#include "SafeXml.h"

namespace SettingsGuard
{
using SafeXml::Verdict, SafeXml::check, SafeXml::describe, SafeXml::isWellFormedUtf8, SafeXml::maxDocumentBytes;

namespace
{
/** A settings value holding a '<' may be parsed as XML later, unchecked (getXmlValue): it
    must pass the same check. Real ones holding a '<' are XML JUCE wrote (the Standalone's
    "audioSetup"). */
juce::String valueProblem (const juce::String& value)
{
    if (! value.containsChar ('<'))
        return {};
    const auto verdict = check (value);
    return verdict == Verdict::accepted ? juce::String() : "a value " + describe (verdict);
}

/** True if, anywhere inside `element`, an element follows text among its siblings. When
    PropertiesFile loads a VALUE holding XML it writes that XML back out on one line, and
    JUCE's single-line writer then asks for a line break it does not have (a null pointer)
    inside such an element. Files JUCE writes never mix the two; the check above bounds the depth. */
bool mixesTextAndElements (const juce::XmlElement& element)
{
    bool afterText = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || mixesTextAndElements (*child))
            return true;
    }
    return false;
}

/** The key/value pairs as PropertiesFile::loadAsBinary reads them: a count, then pairs of
    NUL-terminated strings until the count or the bytes run out. Flat, so only the values matter. */
/** Most settings a file may hold. The program writes a handful; PropertiesFile reads and writes
    back every one it finds, each lookup a walk through all of them, so a file of 100,000 tiny
    keys (a few hundred KB packed) took the window tens of seconds to open, every time. */
constexpr int maxSettingsKeys = 64;

juce::String tooManyKeys() { return "holds more than " + juce::String (maxSettingsKeys) + " settings"; }

juce::String binaryValuesProblem (const void* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const int count = in.readInt();
    if (count > maxSettingsKeys)
        return tooManyKeys();
    for (int remaining = count; --remaining >= 0 && ! in.isExhausted();)
    {
        in.readString(); // the key
        if (auto problem = valueProblem (in.readString()); problem.isNotEmpty())
            return problem;
    }
    return {};
}
} // namespace

juce::String settingsFileProblem (const juce::File& file)
{
    if (file.isDirectory())
        return {};

    juce::MemoryBlock bytes;
    switch (readRegularFile (file, bytes, maxDocumentBytes))
    {
        case FileRead::read:           break;
        case FileRead::missing:        return {};
        case FileRead::failed:         return {}; // PropertiesFile cannot read it either
        case FileRead::notRegularFile: return describe (Verdict::notRegularFile);
        case FileRead::tooLarge:       return describe (Verdict::tooLarge);
    }

    // The two magic numbers PropertiesFile looks for before it tries XML.
    const auto magic = bytes.getSize() >= 4 ? (int) juce::ByteOrder::littleEndianInt (bytes.getData()) : 0;
    if (magic == (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))
    {
        // Unpacked with the same limit: a small file can unpack to gigabytes.
        juce::MemoryInputStream packed (juce::addBytesToPointer (bytes.getData(), 4), bytes.getSize() - 4, false);
        juce::GZIPDecompressorInputStream gzip (packed);
        juce::MemoryBlock unpacked;
        char chunk[65536];
        for (int got; (got = gzip.read (chunk, (int) sizeof (chunk))) > 0;)
        {
            unpacked.append (chunk, (std::size_t) got);
            if (unpacked.getSize() > (std::size_t) maxDocumentBytes)
                return "unpacks to more than " + juce::String (maxDocumentBytes / (1 << 20)) + " MB";
        }
        return binaryValuesProblem (unpacked.getData(), unpacked.getSize());
    }
    if (magic == (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'))
        return binaryValuesProblem (juce::addBytesToPointer (bytes.getData(), 4), bytes.getSize() - 4);

    // PropertiesFile parses the file's own bytes, not our text: a NUL would hide the bytes after
    // it from the check below while JUCE's parser walks on into them, so the whole file must be
    // well-formed UTF-8 without one.
    const auto* raw = static_cast<const char*> (bytes.getData());
    if (! isWellFormedUtf8 (raw, bytes.getSize()) || std::memchr (raw, 0, bytes.getSize()) != nullptr)
        return describe (Verdict::unsupported);

    // Decoded as XmlDocument decodes a file.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    const auto verdict = check (text);
    if (verdict != Verdict::accepted)
        return describe (verdict);

    // Checked, so safe to parse; PropertiesFile takes "val" of each VALUE, or its first child
    // element, which the check above has already covered, written back out as text.
    if (const auto xml = juce::parseXML (text); xml != nullptr && xml->hasTagName ("PROPERTIES"))
    {
        if (xml->getNumChildElements() > maxSettingsKeys)
            return tooManyKeys();
        for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
        {
            if (const auto* first = entry->getFirstChildElement())
            {
                if (mixesTextAndElements (*first))
                    return "a value mixing text and elements";
            }
            else if (auto problem = valueProblem (entry->getStringAttribute ("val")); problem.isNotEmpty())
            {
                return problem;
            }
        }
    }
    return {};
}

juce::File guardSettingsFile (const juce::File& file)
{
    const auto problem = settingsFileProblem (file);
    if (problem.isEmpty())
        return file;

    // Kept, not deleted: the settings may be the user's and still be recovered by hand.
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    const bool moved = ::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;
    const auto renameError = errno;
    if (moved)
        std::fprintf (stderr, "Driftcoil: settings file %s is unreadable (%s); moved to %s, starting with defaults\n",
                      file.getFullPathName().toRawUTF8(), problem.toRawUTF8(), aside.getFullPathName().toRawUTF8());
    else
        std::fprintf (stderr, "Driftcoil: settings file %s is unreadable (%s) and could not be moved aside (%s); "
                      "using defaults, and settings will not be saved\n",
                      file.getFullPathName().toRawUTF8(), problem.toRawUTF8(), std::strerror (renameError));
    return moved ? file : juce::File();
}
} // namespace SettingsGuard
