/*
 * Checks the fonts and pictures compiled into the binary, fetched by identifier through
 * BinaryData. Fonts are loaded as typefaces to check names, widths and outlines, and their raw
 * bytes are summed to verify the checksums stored in the file. Pictures have their PNG header read
 * directly and are then decoded, both compared with the expected table.
 */
#include "resources/ExpectedResources.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
// An unknown identifier gives a null pointer, which the caller's ASSERT_NE turns into a test
// failure.
juce::Typeface::Ptr typefaceOf (const char* identifier)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (identifier, size);
    return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
}

// The casts come before the shifts because a uint8_t promotes to signed int, where a top byte of
// 0x80 or more would not fit after << 24. Bytes 00 00 07 22 give 1826.
uint32_t be32 (const uint8_t* p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }
} // namespace

TEST (EmbeddedFonts, LoadUnderTheProductsOwnFamilyAsRegularAndBold)
{
    const auto regular = typefaceOf ("helveticawebfont_ttf");
    const auto bold = typefaceOf ("helvetica_bold_ttf");
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);

    // a family of its own: an installed font of the same family and style would share its glyph cache
    EXPECT_EQ (regular->getName(), "Driftcoil Sans");
    EXPECT_EQ (bold->getName(), "Driftcoil Sans");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (bold->getStyle(), "Bold");
    EXPECT_FALSE (juce::Font::findAllTypefaceNames().contains (regular->getName())) << "clashes with an installed font";

    const juce::Font regularFont (regular), boldFont (bold);
    const juce::String text ("Great British Spring");
    EXPECT_GT (regularFont.getStringWidthFloat (text), 0.0f);
    EXPECT_GT (boldFont.getStringWidthFloat (text), regularFont.getStringWidthFloat (text));

    for (auto& face : { regular, bold })   // outlines to draw, not just metrics
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions ("R", glyphs, offsets);
        // Must hold before glyphs[0] is used below.
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        face->getOutlineForGlyph (glyphs[0], outline);
        EXPECT_FALSE (outline.isEmpty());
    }
}

TEST (EmbeddedFonts, TableChecksumsAreValid)
{
    for (const auto& font : expected::fonts)
    {
        int size = 0;
        const auto* data = reinterpret_cast<const uint8_t*> (BinaryData::getNamedResource (font.identifier, size));
        ASSERT_NE (data, nullptr);
        // The sum below reads four bytes at a time and would run past the end of any other size.
        ASSERT_EQ (size % 4, 0) << font.fileName;

        uint32_t whole = 0;   // with the head table's adjustment, the whole file sums to this constant
        for (int i = 0; i < size; i += 4)
            whole += be32 (data + i);
        EXPECT_EQ (whole, 0xB1B0AFBAu) << font.fileName;

        // The table count is a big-endian 16-bit number at byte 4. The directory starts at byte 12
        // with 16 bytes per table: tag, checksum, offset and length. The entry for table 2 is thus
        // at 12 + 32 = 44.
        const int tables = (data[4] << 8) | data[5];
        for (int t = 0; t < tables; ++t)
        {
            const uint8_t* entry = data + 12 + 16 * t;
            const uint32_t offset = be32 (entry + 8), length = be32 (entry + 12);
            ASSERT_LE (offset + length, (uint32_t) size);
            // The sum over the whole file above still covers this table.
            if (be32 (entry) == 0x68656164)   // 'head' is summed with its adjustment zeroed
                continue;
            uint32_t sum = 0;
            for (uint32_t i = 0; i < length; i += 4)
            {
                // Starts zeroed because a table's last word is padded with zeros: for length 10 it
                // takes bytes 8 and 9 and two zeros.
                uint8_t word[4] = {};
                for (uint32_t k = 0; k < 4 && i + k < length; ++k)
                    word[k] = data[offset + i + k];
                sum += be32 (word);
            }
            EXPECT_EQ (sum, be32 (entry + 4)) << font.fileName << " table " << t;
        }
    }
}

TEST (EmbeddedPictures, HaveTheTableSizesAndAlphaChannels)
{
    for (const auto& picture : expected::pictures)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (picture.identifier, size);
        ASSERT_NE (data, nullptr) << picture.fileName;

        // PNG header: 8 bits per channel, RGBA (colour type 6) or RGB (colour type 2)
        ASSERT_GT (size, 26);
        // Skips the 8-byte signature and the chunk's length and type, so width is at 0, height at
        // 4, bit depth at 8 and colour type at 9, which is byte 25 of the file.
        const auto* ihdr = reinterpret_cast<const uint8_t*> (data) + 16;
        EXPECT_EQ ((int) be32 (ihdr), picture.width) << picture.fileName;
        EXPECT_EQ ((int) be32 (ihdr + 4), picture.height) << picture.fileName;
        EXPECT_EQ (ihdr[8], 8) << picture.fileName;
        EXPECT_EQ (ihdr[9], picture.alpha ? 6 : 2) << picture.fileName;

        // A correct header says nothing about the pixel data, so the picture is decoded as well.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << picture.fileName;
        EXPECT_EQ (image.getWidth(), picture.width) << picture.fileName;
        EXPECT_EQ (image.getHeight(), picture.height) << picture.fileName;
        EXPECT_EQ (image.hasAlphaChannel(), picture.alpha) << picture.fileName;
    }
}
