#include "SafeXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
juce::String repeated (const char* piece, int count)
{
    return juce::String::repeatedString (piece, count);
}

/** Start tags whose '<' is the overlong two-byte form 0xC0 0xBC. */
std::string overlongOpenTags (int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += "\xc0\xbc" "a>";
    return bytes;
}

/** Raw bytes as JUCE keeps them when it reads a state (no re-encoding). Not the
    NUL-terminated String::fromUTF8: that copies the bytes into room measured after decoding,
    which overruns the heap on overlong sequences. */
juce::String fromBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String nested (int depth)
{
    return "<op>" + repeated ("<a>", depth - 1) + repeated ("</a>", depth - 1) + "</op>";
}

TEST (SafeXml, AcceptsRealDocumentsAndRefusesWhatCouldOverflowOrMisleadTheParser)
{
    using V = SafeXml::Verdict;
    const juce::String saved = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                               "<op SelectedIR=\"5\" presetName=\"Tom &amp; Jerry&apos;s &lt;dub&gt; &#13;&#x1F600;\">\n"
                               "  <PARAM id=\"Mix\" value=\"0.33\"/>\n  <PARAM id='Drive' value='0'/>\n</op>\n";
    struct Case
    {
        const char* what;
        juce::String text;
        V verdict;
    };
    const Case cases[] = {
        { "a saved state with escapes", saved, V::accepted },
        { "comments, a processing instruction and CDATA hide no elements",
          "<?pi <a><a>?><!-- <a><a><a> --><op><![CDATA[" + repeated ("<a>", 100) + "]]>" + repeated ("<!-- <a> -->", 100) + "</op>",
          V::accepted },
        { "empty elements do not nest", "<op>" + repeated ("<PARAM id=\"x\"/>", 1000) + "</op>", V::accepted },
        { "siblings do not nest", "<op>" + repeated ("<a>text</a>", 1000) + "</op>", V::accepted },
        { "32 levels", nested (32), V::accepted },
        { "33 levels", nested (33), V::tooDeep },
        { "200,000 levels", "<op>" + repeated ("<a>", 200000), V::tooDeep },
        { "deep nesting after the root closed is never parsed", "<op/>" + repeated ("<a>", 1000), V::accepted },
        { "over 1 MB", "<op presetName=\"" + repeated ("x", SafeXml::maxDocumentBytes) + "\"/>", V::tooLarge },
        // An entity reference without its ';' makes the parser jump to the next ';', past the
        // quote: it then reads the rest of the "attribute" as nested elements.
        { "entity jumping out of an attribute", "<op x=\"&e\" y=';\">" + repeated ("<a>", 100) + "'/>", V::unsupported },
        { "DTD", "<!DOCTYPE op [<!ENTITY e \"<a><a>\">]><op>&e;</op>", V::unsupported },
        { "unknown entity in text", "<op>&e;</op>", V::unsupported },
        { "comment inside a start tag", "<op <!-- x -->>", V::unsupported },
        // The parser loops for ever on an instruction followed by text inside an element.
        { "processing instruction inside an element", "<op><?pi?>text</op>", V::unsupported },
        // 0xC0 0xBC decodes to '<' in JUCE's UTF-8 reader; refused like every byte sequence
        // that is not well-formed UTF-8.
        { "overlong UTF-8 '<'", fromBytes ("<op>" + overlongOpenTags (40)), V::unsupported },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SafeXml::check (c.text), c.verdict);
    }

    // The two cases the scan must not follow naively are real: the parser does find elements there.
    for (const auto& bytes : { std::string ("<op>\xc0\xbc" "a/></op>"), std::string ("<op x=\"&e\" y=';\"><a/>'/></op>") })
    {
        auto xml = juce::parseXML (fromBytes (bytes));
        ASSERT_NE (xml, nullptr) << bytes;
        EXPECT_NE (xml->getChildByName ("a"), nullptr) << bytes;
    }

    // What it accepts reads exactly as before; what it refuses is never parsed.
    auto xml = SafeXml::parse (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), juce::String::fromUTF8 ("Tom & Jerry's <dub> \r\xf0\x9f\x98\x80"));
    EXPECT_EQ (xml->getNumChildElements(), 2);
    auto verdict = V::accepted;
    EXPECT_EQ (SafeXml::parse (nested (33), &verdict), nullptr);
    EXPECT_EQ (verdict, V::tooDeep);
}

/* JUCE decodes overlong forms (0xC1 0xB2 reads as 'r'), but a name holding one is saved
   again cut to its character count: "PAR\xc1", which no longer reads back. A host state
   like that once replaced the parameters and left a state that could not be restored. */
TEST (SafeXml, OnlyWellFormedUtf8IsAccepted)
{
    using V = SafeXml::Verdict;
    const struct
    {
        const char* what;
        std::string bytes;
        V verdict;
    } cases[] = {
        { "two, three and four bytes", "<op n=\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"/>", V::accepted },
        { "overlong two bytes in a tag name", "<op><PAR\xc1\xb2 id=\"HiFi\"/></op>", V::unsupported },
        { "overlong three bytes", "<op n=\"\xe0\x81\xbc\"/>", V::unsupported },
        { "overlong four bytes", "<op n=\"\xf0\x80\x81\xbc\"/>", V::unsupported },
        { "a surrogate", "<op n=\"\xed\xa0\x80\"/>", V::unsupported },
        { "above U+10FFFF", "<op n=\"\xf4\x90\x80\x80\"/>", V::unsupported },
        { "a lone continuation byte", "<op n=\"\x80\"/>", V::unsupported },
        { "a truncated sequence at the end", "<op/>\xe2\x82", V::unsupported },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SafeXml::check (fromBytes (c.bytes)), c.verdict);
    }
}

TEST (SafeXml, BinaryWrappingReadsLikeTheFrameworkAndIsCheckedToo)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<op a=\"1\"><PARAM id=\"Mix\"/></op>"), block);
    auto xml = SafeXml::parseBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()).get(), false));

    // The usual header, then a deep tree: refused without parsing.
    juce::MemoryOutputStream deep;
    const auto text = "<op>" + repeated ("<a>", 200000);
    deep.writeInt (0x21324356);
    deep.writeInt ((int) text.getNumBytesAsUTF8());
    deep << text;
    auto verdict = SafeXml::Verdict::accepted;
    EXPECT_EQ (SafeXml::parseBinary (deep.getData(), (int) deep.getDataSize(), &verdict), nullptr);
    EXPECT_EQ (verdict, SafeXml::Verdict::tooDeep);

    EXPECT_EQ (SafeXml::parseBinary (block.getData(), 8), nullptr);
    EXPECT_EQ (SafeXml::parseBinary (nullptr, 0), nullptr);
}
} // namespace
