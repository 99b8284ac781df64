#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>

/** Gatekeeper for the XML that arrives from outside: host states and preset files.
    JUCE's XmlDocument parses elements recursively and expands DTD entities, so a crafted
    document nested a few hundred thousand levels deep runs the parser out of stack. Every
    document is checked here before the parser sees it; a refused one reads as unreadable. */
namespace SafeXml
{
/** Largest document accepted, in bytes; a real state or preset is about 1 KB. */
constexpr int maxDocumentBytes = 1 << 20;
/** Most characters of a player's response kept in a preset (the attribute "base64:audio",
    JUCE's base64 of at most 32 MB), which the document's own limit does not count. */
constexpr int maxEmbeddedChars = (32 << 20) / 3 * 4 + 16;
/** Deepest element nesting accepted; real state trees are three levels deep. */
constexpr int maxNestingDepth = 32;

/** What the check made of a document. */
enum class Verdict
{
    accepted,    ///< safe to hand to the parser (which may still find it malformed)
    tooLarge,    ///< more than maxDocumentBytes (besides one embedded response of at most maxEmbeddedChars)
    tooDeep,     ///< elements nested deeper than maxNestingDepth
    unsupported,   ///< malformed UTF-8, or a construct the check does not follow exactly (a DTD, an odd entity, …)
    notRegularFile ///< a file to read is a FIFO, a device, a folder or the like, which may never end
};

/** True if the bytes are UTF-8 as RFC 3629 defines it: shortest forms only, no surrogates,
    nothing above U+10FFFF, no truncated sequence. */
bool isWellFormedUtf8 (const char* text, std::size_t numBytes) noexcept;

/** Checks text before any parsing: its size, and its nesting as JUCE's parser would see it.
    Accepts the plain XML that states and presets are made of (declaration, comments,
    elements with quoted attributes, text, CDATA, the predefined and numeric character
    references) and refuses anything it cannot follow character for character. */
Verdict check (const juce::String& text);

/** A short description of a refusal, for messages ("nested deeper than 32 elements"). */
juce::String describe (Verdict verdict);

/** Parses text if check() accepts it; `verdict`, when given, receives the check's result. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Verdict* verdict = nullptr);

/** Reads XML in JUCE's binary wrapping (AudioProcessor::copyXmlToBinary), as
    AudioProcessor::getXmlFromBinary does, but checked like parse(). */
std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, Verdict* verdict = nullptr);

/** Reads a plain XML file (a preset); a file over the size limit is not read past it, and
    anything but a regular file (after following links) is not read at all. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Verdict* verdict = nullptr);

/** Drops the children of a parameter state whose "value" is not a finite number ("nan", an infinity, text) (the framework
    takes any child with a parameter's "id", whatever its tag), so
    those parameters take their defaults. Kept, such a value would be saved again through
    JUCE's number formatting, which converts it to an int (undefined behaviour). */
void dropNonFiniteParameterValues (juce::XmlElement& state);
} // namespace SafeXml
