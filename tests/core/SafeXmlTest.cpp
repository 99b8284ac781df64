#include "state/RegularFile.h"
#include "state/SettingsGuard.h"
#include "state/Numbers.h"
#include "state/SafeXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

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

TEST (SafeXml, NumbersAreReadWholeAndFiniteOrNotAtAll)
{
    const struct
    {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        { "0.5", 0.5 }, { " -2e3 ", -2000.0 }, { "+7", 7.0 }, { ".25", 0.25 }, { "20000", 20000.0 },
        { "1e8000000000", std::nullopt }, { "-1e-8000000000", std::nullopt }, { "1e400", std::nullopt },
        { "nan", std::nullopt }, { "-inf", std::nullopt }, { "0x10", std::nullopt }, { "512-1", std::nullopt },
        { "", std::nullopt }, { "+", std::nullopt }, { "+-1", std::nullopt }, { "1e", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Numbers::read (c.text), c.number);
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

/** Runs work and returns its result, ending the whole test program if it does not finish in
    time: a read that blocks on a FIFO or never ends on a device cannot be stopped otherwise. */
template <typename Work>
auto withinTenSeconds (Work work)
{
    auto result = std::async (std::launch::async, work);
    if (result.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        std::fprintf (stderr, "a file read did not end within 10 s\n");
        std::_Exit (1);
    }
    return result.get();
}

/** A folder of its own, made atomically: tests of this binary run side by side in processes
    of their own, and a name merely unused when looked at could be taken by two of them. */
struct TemporaryFolder
{
    TemporaryFolder()
    {
        char name[] = "/tmp/driftcoil-safexml-XXXXXX";
        folder = juce::File (::mkdtemp (name) != nullptr ? juce::String (name) : juce::String());
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

TEST (SafeXml, FilesAreReadOnlyWhenRegularAndOnlyUpToTheLimit)
{
    using R = FileRead;
    TemporaryFolder temporary;
    const auto at = [&] (const char* name) { return temporary.folder.getChildFile (name); };
    ASSERT_TRUE (at ("state.xml").replaceWithText ("<op presetName=\"x\"/>"));
    ASSERT_EQ (::mkfifo (at ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (at ("zero"), true));
    ASSERT_TRUE (at ("fifo").createSymbolicLink (at ("link to fifo"), true));
    ASSERT_TRUE (at ("state.xml").createSymbolicLink (at ("link to state"), true));
    ASSERT_TRUE (at ("big.xml").replaceWithText (juce::String::repeatedString ("x", SafeXml::maxDocumentBytes + 1)));
    ASSERT_TRUE (at ("limit.xml").replaceWithText (juce::String::repeatedString ("x", SafeXml::maxDocumentBytes)));

    struct Case
    {
        juce::File file;
        R read;
        std::size_t size;
    };
    const Case cases[] = {
        { at ("state.xml"), R::read, 20 },
        { at ("link to state"), R::read, 20 },
        { at ("limit.xml"), R::read, (std::size_t) SafeXml::maxDocumentBytes },
        { at ("big.xml"), R::tooLarge, 0 },
        { at ("fifo"), R::notRegularFile, 0 },      // never opened: no writer, it would block for ever
        { at ("link to fifo"), R::notRegularFile, 0 },
        { at ("zero"), R::notRegularFile, 0 },      // would never end
        { temporary.folder, R::notRegularFile, 0 },
        { at ("missing"), R::missing, 0 },
        { juce::File(), R::missing, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        juce::MemoryBlock bytes;
        EXPECT_EQ (withinTenSeconds ([&] { return readRegularFile (c.file, bytes, SafeXml::maxDocumentBytes); }), c.read);
        EXPECT_EQ (bytes.getSize(), c.size);
    }

    // The limit holds while reading, not by the size the file system reports (0 here).
    juce::MemoryBlock bytes;
    ASSERT_EQ (juce::File ("/proc/self/status").getSize(), 0);
    EXPECT_EQ (readRegularFile (juce::File ("/proc/self/status"), bytes, 16), R::tooLarge);
    EXPECT_EQ (readRegularFile (juce::File ("/proc/self/status"), bytes, SafeXml::maxDocumentBytes), R::read);
    EXPECT_TRUE (bytes.toString().contains ("Name:"));

    // parseFile (the preset reader) says why it read nothing.
    for (const auto& [fileName, expected] : { std::pair { "fifo", SafeXml::Verdict::notRegularFile },
                                              std::pair { "zero", SafeXml::Verdict::notRegularFile },
                                              std::pair { "big.xml", SafeXml::Verdict::tooLarge } })
    {
        // Copies: a lambda may not capture a structured binding (C++17).
        const auto* name = fileName;
        const auto verdict = expected;
        auto got = SafeXml::Verdict::accepted;
        EXPECT_EQ (withinTenSeconds ([&] { return SafeXml::parseFile (at (name), &got); }), nullptr) << name;
        EXPECT_EQ (got, verdict) << name;
    }
    EXPECT_NE (SafeXml::parseFile (at ("link to state")), nullptr);
}

/** A settings file as juce::PropertiesFile writes it in this format, with these values. */
juce::MemoryBlock settingsFile (juce::PropertiesFile::StorageFormat format, const juce::StringPairArray& values)
{
    TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("written.settings");
    juce::PropertiesFile::Options options;
    options.storageFormat = format;
    {
        juce::PropertiesFile properties (file, options);
        for (const auto& key : values.getAllKeys())
            properties.setValue (key, values[key]);
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** An XML settings file with the value as an attribute (escaped), as PropertiesFile writes a
    value that is not XML; written by hand, as PropertiesFile would parse the value first. */
juce::MemoryBlock valueInXml (const juce::String& key, const juce::String& value)
{
    juce::XmlElement properties ("PROPERTIES");
    auto* entry = properties.createNewChildElement ("VALUE");
    entry->setAttribute ("name", key);
    entry->setAttribute ("val", value);
    const auto text = properties.toString();
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock textBytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock compressed (const juce::MemoryBlock& raw)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    {
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.write (raw.getData(), raw.getSize());
    }
    return out.getMemoryBlock();
}

/** Binary settings (as PropertiesFile writes them) holding `count` short keys: the values alone
    (what the compressed form packs), or as a file of the plain binary form. */
juce::MemoryBlock binaryKeys (int count, bool asFile)
{
    juce::MemoryOutputStream out;
    if (asFile)
        out.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
    out.writeInt (count);
    for (int i = 0; i < count; ++i)
    {
        out.writeString ("k" + juce::String (i));
        out.writeString ("1");
    }
    return out.getMemoryBlock();
}

/** An XML settings file holding `count` short keys. */
juce::MemoryBlock xmlKeys (int count)
{
    juce::String text ("<PROPERTIES>");
    for (int i = 0; i < count; ++i)
        text << "<VALUE name=\"k" << i << "\" val=\"1\"/>";
    return textBytes (text + "</PROPERTIES>");
}

// Both settings readers hand the file to juce::PropertiesFile, which tries binary, compressed
// binary and XML whatever format it writes; the check covers all three, and the values, which
// may be parsed as XML later (the Standalone's "audioSetup").
TEST (SafeXml, SettingsFilesAreCheckedInEveryFormatPropertiesFileReads)
{
    using F = juce::PropertiesFile;
    const auto deep = repeated ("<a>", 50000);
    juce::StringPairArray ordinary;
    ordinary.set ("width", "1200");
    ordinary.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"a &lt; b\"/>");
    juce::StringPairArray deepValue;
    deepValue.set ("audioSetup", deep);

    juce::MemoryBlock zeros (2 * (std::size_t) SafeXml::maxDocumentBytes, true);
    const auto bomb = compressed (zeros);
    ASSERT_LT (bomb.getSize(), 10000u);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool refused;
    };
    const Case cases[] = {
        { "ordinary XML", settingsFile (F::storeAsXML, ordinary), false },
        { "ordinary binary", settingsFile (F::storeAsBinary, ordinary), false },
        { "ordinary compressed binary", settingsFile (F::storeAsCompressedBinary, ordinary), false },
        { "empty", {}, false },
        { "XML nested 200,000 levels", textBytes ("<PROPERTIES>" + repeated ("<a>", 200000)), true },
        { "a DTD", textBytes ("<!DOCTYPE PROPERTIES [<!ENTITY e \"<a>\">]><PROPERTIES>&e;</PROPERTIES>"), true },
        { "over 1 MB", juce::MemoryBlock ((size_t) SafeXml::maxDocumentBytes + 1, true), true },
        { "a deep value in XML", valueInXml ("audioSetup", deep), true },
        { "a deep value in binary", settingsFile (F::storeAsBinary, deepValue), true },
        { "a deep value in compressed binary", settingsFile (F::storeAsCompressedBinary, deepValue), true },
        { "compressed, unpacking to 2 MB", bomb, true },
        // Loading writes a VALUE's XML back on one line, and JUCE's writer fails on an element
        // after text (a null line break): refused at any depth, while XML values JUCE writes pass.
        { "a value with an element after text", textBytes ("<PROPERTIES><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>"), true },
        { "the same, deeper", textBytes ("<PROPERTIES><VALUE name=\"x\"><a><d>t<b><c/></b></d></a></VALUE></PROPERTIES>"), true },
        { "a value with text after elements", textBytes ("<PROPERTIES><VALUE name=\"x\"><a><b/>t</a></VALUE></PROPERTIES>"), false },
        { "a value holding XML", textBytes ("<PROPERTIES><VALUE name=\"x\"><a k=\"v\"><b/><c>t</c></a></VALUE></PROPERTIES>"), false },
        // PropertiesFile reads and writes back every key, each lookup a walk through them all.
        { "64 keys in XML", xmlKeys (64), false },
        { "65 keys in XML", xmlKeys (65), true },
        { "64 keys in binary", binaryKeys (64, true), false },
        { "65 keys in binary", binaryKeys (65, true), true },
        { "64 keys in compressed binary", compressed (binaryKeys (64, false)), false },
        { "100,000 keys in compressed binary", compressed (binaryKeys (100000, false)), true },
    };
    TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("Driftcoil.settings");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (SettingsGuard::settingsFileProblem (file).isNotEmpty(), c.refused) << SettingsGuard::settingsFileProblem (file);
    }

    // Nothing there, or a folder, is for PropertiesFile to handle; a FIFO is not.
    EXPECT_EQ (SettingsGuard::settingsFileProblem (temporary.folder.getChildFile ("missing")), "");
    EXPECT_EQ (SettingsGuard::settingsFileProblem (temporary.folder), "");
    const auto fifo = temporary.folder.getChildFile ("fifo.settings");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_NE (withinTenSeconds ([&] { return SettingsGuard::settingsFileProblem (fifo); }), "");
}

TEST (SafeXml, ARefusedSettingsFileIsMovedAsideNotLost)
{
    TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("Driftcoil.settings");
    const auto aside = temporary.folder.getChildFile ("Driftcoil.settings.unreadable");
    const auto deep = "<PROPERTIES>" + repeated ("<a>", 200000);

    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"width\" val=\"1200\"/></PROPERTIES>"));
    EXPECT_EQ (SettingsGuard::guardSettingsFile (file), file);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (aside.exists());

    // A refused one replaces an older refused one.
    ASSERT_TRUE (aside.replaceWithText ("older"));
    ASSERT_TRUE (file.replaceWithText (deep));
    EXPECT_EQ (SettingsGuard::guardSettingsFile (file), file);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (aside.loadFileAsString(), deep);

    // Where it cannot be moved, it is not used either (and stays as it is).
    ASSERT_TRUE (file.replaceWithText (deep));
    ASSERT_TRUE (aside.deleteFile());
    ASSERT_TRUE (aside.createDirectory());
    ASSERT_TRUE (aside.getChildFile ("inside").replaceWithText ("x")); // a full folder cannot be replaced
    EXPECT_EQ (SettingsGuard::guardSettingsFile (file), juce::File());
    EXPECT_EQ (file.loadFileAsString(), deep);
}
} // namespace
