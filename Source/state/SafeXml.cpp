#include "SafeXml.h"

#include "Numbers.h"
#include "RegularFile.h"
#include "StateKeys.h"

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


/** Characters of embedded audio a scan has passed, which the document's limit does not count. */
struct Embedded
{
    std::size_t characters = 0;
    int attributes = 0;
};

/** Reads an element's start tag from p (at '<', a name character next) through its '>'.
    Sets `opens` when the element has content (not "<name/>"). */
bool readStartTag (Chars& p, bool& opens, Embedded& embedded) noexcept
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
        const auto name = p;
        while (isNameChar (*p))
            ++p;
        const bool audio = (int) (p.getAddress() - name.getAddress()) == (int) std::strlen (StateKeys::fileAudioAttribute)
                           && name.compareUpTo (juce::CharPointer_ASCII (StateKeys::fileAudioAttribute), (int) std::strlen (StateKeys::fileAudioAttribute)) == 0;
        skipSpace (p);
        if (*p != '=')
            return false;
        ++p;
        skipSpace (p);

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;

        const auto valueStart = p.getAddress() + 1;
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
        if (audio)
        {
            embedded.characters += (std::size_t) (p.getAddress() - valueStart);
            ++embedded.attributes;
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

/** Reads the markup at `p` (a '<'), with `depth` the elements open around it: a verdict once
    the document is settled either way, or nothing when the scan goes on past it. */
static std::optional<Verdict> readMarkup (Chars& p, int& depth, Embedded& embedded) noexcept
{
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
        if (! readStartTag (p, opens, embedded))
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
    return std::nullopt;
}

/** check() past the first size test; `embedded` receives the audio the scan passed. */
static Verdict scanDocument (const juce::String& text, std::size_t numBytes, Embedded& embedded)
{
    const auto* bytes = text.toRawUTF8();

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

        if (const auto verdict = readMarkup (p, depth, embedded))
            return *verdict;
    }
}

Verdict check (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    if (numBytes > (size_t) maxDocumentBytes + (size_t) maxEmbeddedChars)
        return Verdict::tooLarge;

    // One player's response may ride along beyond the document's own limit; nothing else may.
    Embedded embedded;
    const auto verdict = scanDocument (text, numBytes, embedded);
    if (numBytes - embedded.characters > (std::size_t) maxDocumentBytes
        || (verdict == Verdict::accepted && (embedded.attributes > 1 || embedded.characters > (std::size_t) maxEmbeddedChars)))
        return Verdict::tooLarge;
    return verdict;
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

    // As check() counts it: the document's own limit, and one embedded response besides.
    if (sizeInBytes > maxDocumentBytes + maxEmbeddedChars + 8)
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
    const auto result = readRegularFile (file, bytes, (std::size_t) maxDocumentBytes + (std::size_t) maxEmbeddedChars);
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

void dropNonFiniteParameterValues (juce::XmlElement& state)
{
    for (auto* parameter = state.getFirstChildElement(); parameter != nullptr;)
    {
        auto* next = parameter->getNextElement();
        if (parameter->hasAttribute ("value")
            && ! Numbers::read (parameter->getStringAttribute ("value")).has_value())
            state.removeChildElement (parameter, true);
        parameter = next;
    }
}
} // namespace SafeXml
