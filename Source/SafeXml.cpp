#include "SafeXml.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeXml
{
namespace
{
// The scan walks the text with the same character pointer and the same decoding as
// JUCE's XmlDocument, so an overlong UTF-8 sequence that decodes to '<' is a '<' here too.
// Wherever the parser's path could differ from the scan's (an entity reference that the
// parser resolves by jumping to the next ';', a comment inside a tag, a DTD that defines
// entities holding elements), the document is refused instead of followed.
using Chars = juce::String::CharPointerType;

bool isNameChar (juce::juce_wchar c) noexcept
{
    // JUCE also takes non-ASCII letters; a name holding one is refused (the scan would
    // stop where the parser goes on).
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

void skipSpace (Chars& p) noexcept
{
    while (isSpace (*p))
        ++p;
}

/** Moves past the next `terminator`; false if there is none. */
bool skipPast (Chars& p, const char* terminator) noexcept
{
    const auto at = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (at < 0)
        return false;
    p += at + (int) std::strlen (terminator);
    return true;
}

/** Moves past a character reference at p ('&'), taking only the forms the parser reads
    without looking further ahead than the ';'. */
bool skipReference (Chars& p) noexcept
{
    ++p;
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const int length = (int) std::strlen (name);
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
        {
            p += length;
            return true;
        }
    }

    if (*p != '#')
        return false;
    ++p;

    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    std::int64_t code = 0;
    int digits = 0;
    for (; *p != ';'; ++p)
    {
        const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                              : ((*p >= '0' && *p <= '9') ? (int) (*p - '0') : -1);
        if (digit < 0 || ++digits > 8)
            return false;
        code = code * (hex ? 16 : 10) + digit;
    }
    ++p;
    return digits > 0 && code > 0 && code <= 0x10ffff;
}


/** Reads an element's start tag from p (at '<', a name character next) through its '>'.
    Sets `opens` when the element has content (not "<name/>"). */
bool readStartTag (Chars& p, bool& opens) noexcept
{
    for (++p; isNameChar (*p); ++p) {}

    for (;;)
    {
        skipSpace (p);

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            opens = false;
            return true;
        }
        if (*p == '>')
        {
            ++p;
            opens = true;
            return true;
        }

        // An attribute: name = "value" or 'value'.
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        skipSpace (p);
        if (*p != '=')
            return false;
        ++p;
        skipSpace (p);

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;

        for (++p; *p != quote;)
        {
            if (*p == 0)
                return false;
            if (*p == '&')
            {
                if (! skipReference (p))
                    return false;
            }
            else
            {
                ++p;
            }
        }
        ++p;
    }
}
} // namespace

bool isWellFormedUtf8 (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (std::size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The sequence's length and the range its second byte must fall in (which rules
        // out the overlong forms, the surrogates and code points above U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (numBytes - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return false;
        i += length;
    }
    return true;
}

Verdict check (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    if (numBytes > (size_t) maxDocumentBytes)
        return Verdict::tooLarge;

    // JUCE's character pointer steps over a truncated multi-byte sequence by its lead byte
    // alone, past the end of the text, and decodes overlong forms that its writer then
    // re-encodes wrongly (a state holding one would save as one that no longer reads back):
    // anything but well-formed UTF-8 is refused before anything walks it.
    if (! isWellFormedUtf8 (bytes, numBytes))
        return Verdict::unsupported;

    auto p = text.getCharPointer();
    int depth = 0;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return Verdict::accepted; // ends inside an element: the parser reports it malformed

        if (c == '&')
        {
            // Only inside elements: before the root the parser stops at anything but markup.
            if (depth == 0 || ! skipReference (p))
                return Verdict::unsupported;
            continue;
        }

        if (c != '<')
        {
            if (depth == 0 && ! isSpace (c))
                return Verdict::unsupported;
            ++p;
            continue;
        }

        const auto next = p[1];

        if (next == '!' && p[2] == '-' && p[3] == '-')
        {
            p += 4;
            if (! skipPast (p, "-->"))
                return Verdict::unsupported;
        }
        else if (next == '?' && depth == 0)
        {
            // Inside an element the parser skips an instruction, reads text after it, then rolls
            // back to before the instruction and starts over, for ever: only allowed before the root.
            p += 2;
            if (! skipPast (p, "?>"))
                return Verdict::unsupported;
        }
        else if (next == '!' && depth > 0 && (p + 2).compareUpTo (juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
        {
            p += 9;
            if (! skipPast (p, "]]>"))
                return Verdict::unsupported;
        }
        else if (next == '/')
        {
            // The parser takes any end tag as the end of the element it is in.
            if (depth == 0 || ! skipPast (p, ">"))
                return Verdict::unsupported;
            if (--depth == 0)
                return Verdict::accepted; // the parser reads nothing after the root element
        }
        else if (isNameChar (next))
        {
            bool opens = false;
            if (! readStartTag (p, opens))
                return Verdict::unsupported;
            if (opens && ++depth > maxNestingDepth)
                return Verdict::tooDeep;
            if (! opens && depth == 0)
                return Verdict::accepted; // an empty root element
        }
        else
        {
            // A DTD ("<!DOCTYPE", which may define entities that expand to elements) or
            // markup the parser would read differently.
            return Verdict::unsupported;
        }
    }
}

juce::String describe (Verdict verdict)
{
    switch (verdict)
    {
        case Verdict::accepted:    return "accepted";
        case Verdict::tooLarge:    return "larger than " + juce::String (maxDocumentBytes / (1 << 20)) + " MB";
        case Verdict::tooDeep:     return "nested deeper than " + juce::String (maxNestingDepth) + " elements";
        case Verdict::unsupported: return "not plain XML (a DTD, an unusual construct or malformed text)";
        case Verdict::notRegularFile: return "not a regular file";
    }
    return {};
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Verdict* verdict)
{
    const auto result = check (text);
    if (verdict != nullptr)
        *verdict = result;
    if (result != Verdict::accepted)
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, Verdict* verdict)
{
    if (verdict != nullptr)
        *verdict = Verdict::accepted;

    if (sizeInBytes > maxDocumentBytes + 8)
    {
        if (verdict != nullptr)
            *verdict = Verdict::tooLarge;
        return nullptr;
    }

    // The wrapping: a magic number, the text's length, the UTF-8 text.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)),
                  verdict);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Verdict* verdict)
{
    if (verdict != nullptr)
        *verdict = Verdict::accepted;

    juce::MemoryBlock bytes;
    const auto result = readRegularFile (file, bytes);
    if (result != FileRead::read)
    {
        if (verdict != nullptr && (result == FileRead::tooLarge || result == FileRead::notRegularFile))
            *verdict = result == FileRead::tooLarge ? Verdict::tooLarge : Verdict::notRegularFile;
        return nullptr;
    }

    // Decoded as File::loadFileAsString does (byte-order marks included), then parsed as text,
    // so the parser has no file to resolve external entities against.
    return parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), verdict);
}

FileRead readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, std::size_t maxBytes)
{
    bytes.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return FileRead::missing;

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? FileRead::missing : FileRead::failed;
    if (! S_ISREG (info.st_mode))
        return FileRead::notRegularFile;

    // The path may change between the stat and the open: O_NONBLOCK keeps a FIFO put there
    // from blocking the open, and fstat says what was really opened.
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return FileRead::failed;
    const std::unique_ptr<const int, void (*) (const int*)> closer (&descriptor, [] (const int* d) { ::close (*d); });

    if (::fstat (descriptor, &info) != 0)
        return FileRead::failed;
    if (! S_ISREG (info.st_mode))
        return FileRead::notRegularFile;

    // Read until the end, never past the limit plus one byte (which tells a file at the
    // limit from a longer one): the size fstat gave may have changed already.
    char chunk[65536];
    for (;;)
    {
        const auto room = maxBytes + 1 - bytes.getSize();
        const auto count = ::read (descriptor, chunk, juce::jmin (sizeof (chunk), room));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            bytes.reset();
            return FileRead::failed;
        }
        if (count == 0)
            return FileRead::read;
        bytes.append (chunk, (std::size_t) count);
        if (bytes.getSize() > maxBytes)
        {
            bytes.reset();
            return FileRead::tooLarge;
        }
    }
}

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
    switch (readRegularFile (file, bytes))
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

std::optional<double> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    const char* first = trimmed.data();
    const char* const last = first + trimmed.size();
    // from_chars takes no '+', and would take "inf" and "nan", which are not numbers here.
    if (first != last && (*first == '+' || *first == '-'))
        ++first;
    if (first == last || ! (std::isdigit ((unsigned char) *first) || *first == '.'))
        return std::nullopt;
    if (first != trimmed.data() && trimmed.front() == '-')
        --first;
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

void dropNonFiniteParameterValues (juce::XmlElement& state)
{
    for (auto* parameter = state.getFirstChildElement(); parameter != nullptr;)
    {
        auto* next = parameter->getNextElement();
        if (parameter->hasAttribute ("value")
            && ! readNumber (parameter->getStringAttribute ("value")).has_value())
            state.removeChildElement (parameter, true);
        parameter = next;
    }
}
} // namespace SafeXml
