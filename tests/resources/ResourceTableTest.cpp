/*
 * Checks the generated BinaryData table against the expected pictures, fonts and responses, in
 * both directions: by position through its name lists and by name through its lookup functions.
 * The expected identifiers are derived again from the file names, so order, naming and lookup are
 * tested separately. The remaining tests cover the order of the WAV entries, distinct data and
 * hashes, and names that must not be found.
 */
#include "resources/ExpectedResources.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// The order of the three loops is the order the table must have; moving one changes what the first
// test demands.
std::vector<std::string> expectedFileNamesInOrder()
{
    std::vector<std::string> names;
    for (auto& p : expected::pictures) names.emplace_back (p.fileName);
    for (auto& f : expected::fonts) names.emplace_back (f.fileName);
    for (auto& r : expected::responses) names.emplace_back (r.fileName);
    return names;
}

/** The identifier rule: spaces and dots become '_', other non-identifier characters are
    dropped, and a leading digit gets a leading '_'. */
std::string identifierFor (const std::string& fileName)
{
    std::string id;
    for (char c : fileName)
        if (c == ' ' || c == '.')
            id += '_';
        else if (std::isalnum ((unsigned char) c) || c == '_')
            id += c;
    // Tested after the characters are dropped, so a digit that only became first by losing what
    // stood before it gets its '_' too.
    if (! id.empty() && std::isdigit ((unsigned char) id.front()))
        id.insert (id.begin(), '_');
    return id;
}

// A polynomial hash with factor 31: "ab" gives 97 * 31 + 98 = 3105. Going through signed char
// gives bytes above 127 the same value whether plain char is signed or not.
int32_t resourceHash (const char* name)
{
    uint32_t hash = 0;   // signed 32-bit arithmetic with wrap-around, done unsigned
    for (; *name != 0; ++name)
        hash = hash * 31u + (uint32_t) (int32_t) (signed char) *name;
    return (int32_t) hash;
}
} // namespace

TEST (ResourceTable, ListsImagesThenFontsThenResponsesInOrder)
{
    const auto names = expectedFileNamesInOrder();
    // Must stop the test on a mismatch, as the loop indexes the table's arrays by the expected
    // count.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (names[i], BinaryData::originalFilenames[i]) << "entry " << i;
        EXPECT_EQ (identifierFor (names[i]), BinaryData::namedResourceList[i]) << "entry " << i;
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]), names[i].c_str());
    }
}

TEST (ResourceTable, WalkingTheWavEntriesGivesTheBankInOrder)
{
    std::vector<std::string> bank;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));
        // Counting only WAV entries makes the bank index independent of how many pictures and
        // fonts come first.
        if (fileName.endsWith (".wav"))
            bank.emplace_back (BinaryData::namedResourceList[i]);
    }

    ASSERT_EQ (bank.size(), expected::responses.size());
    for (size_t i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank[i], expected::responses[i].identifier) << "bank index " << i;
}

TEST (ResourceTable, GeneratedIdentifiersMatchTheNamingRule)
{
    int size = 0;
    // Compares addresses, not contents: the lookup has to return the very array that the named
    // symbol refers to.
    EXPECT_EQ (BinaryData::getNamedResource ("RV1_Full_wav", size), BinaryData::RV1_Full_wav);
    EXPECT_EQ (size, BinaryData::RV1_Full_wavSize);
    EXPECT_EQ (identifierFor ("RV-1 (Full).wav"), "RV1_Full_wav");
    // The apostrophe is dropped, leaving 6 in front, hence the leading '_'.
    EXPECT_EQ (identifierFor ("'63 Dark Spring II.wav"), "_63_Dark_Spring_II_wav");
    EXPECT_EQ (identifierFor ("helvetica-webfont.ttf"), "helveticawebfont_ttf");
    EXPECT_GT (BinaryData::_63_Dark_Spring_II_wavSize, 0);
    EXPECT_GT (BinaryData::helveticawebfont_ttfSize, 0);
}

TEST (ResourceTable, EveryEntryIsFoundByNameWithItsOwnBytesAndHashesAreDistinct)
{
    std::set<int32_t> hashes;
    std::set<const char*> data;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        // Starts at -1 so that a lookup that leaves the size untouched fails the check below.
        int size = -1;
        const char* bytes = BinaryData::getNamedResource (name, size);
        ASSERT_NE (bytes, nullptr) << name;
        EXPECT_GT (size, 0) << name;
        hashes.insert (resourceHash (name));
        data.insert (bytes);
    }
    // Lookups that switch on the hash alone, as JUCE's generated ones do, cannot tell two names
    // with equal hashes apart. A set shrinks on any duplicate, so comparing its size with the
    // table's proves them distinct.
    EXPECT_EQ ((int) hashes.size(), BinaryData::namedResourceListSize);
    EXPECT_EQ ((int) data.size(), BinaryData::namedResourceListSize);

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("meter_png", size), BinaryData::meter_png);
    EXPECT_EQ (size, BinaryData::meter_pngSize);
}

TEST (ResourceTable, UnknownNullAndEmptyNamesFindNothing)
{
    // Near misses of real names: a prefix, a trailing space, and an original file name where an
    // identifier is expected.
    for (const char* name : { (const char*) nullptr, "", "meter", "meter_png ", "RV-1 (Full).wav" })
    {
        // A non-zero start value shows that a failed lookup itself resets the size to 0.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name == nullptr ? "null" : name);
        EXPECT_EQ (size, 0);
    }
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("no_such_resource"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}
