/*
 * Gives a TrueType font a new family name by taking it apart and writing it out again. The source
 * is split into tables keyed by tag, the 'name' table is rebuilt with replacement texts, and the
 * other tables kept are copied. A fresh directory then goes out ahead of the padded table data.
 * The checksum field in 'head' must be zero while the sums are taken, and is filled in last, once
 * the whole file is in memory.
 */
#include "Fonts.h"

#include <map>

// Table directory, 'name' and 'head' layouts and the checksum rules: Microsoft, "The
// OpenType Font File" and "name - Naming Table" (OpenType 1.9).

namespace resgen
{
namespace
{
// Font data is big-endian, so the value is put together byte by byte, whatever the host order. The
// caller must make sure that at + 4 lies within the block.
uint32_t read32 (const juce::MemoryBlock& b, size_t at)
{
    auto* p = static_cast<const uint8_t*> (b.getData()) + at;
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3];
}

uint16_t read16 (const juce::MemoryBlock& b, size_t at)
{
    auto* p = static_cast<const uint8_t*> (b.getData()) + at;
    return (uint16_t) ((p[0] << 8) | p[1]);
}

void put16 (juce::MemoryBlock& b, uint16_t v)  { const uint8_t x[] = { (uint8_t) (v >> 8), (uint8_t) v }; b.append (x, 2); }
void put32 (juce::MemoryBlock& b, uint32_t v)
{
    const uint8_t x[] = { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
    b.append (x, 4);
}

// Overwrites four bytes in place, so the block must already reach at + 4; put16 and put32 append
// instead.
void set32 (juce::MemoryBlock& b, size_t at, uint32_t v)
{
    auto* p = static_cast<uint8_t*> (b.getData()) + at;
    p[0] = (uint8_t) (v >> 24); p[1] = (uint8_t) (v >> 16); p[2] = (uint8_t) (v >> 8); p[3] = (uint8_t) v;
}

void padTo4 (juce::MemoryBlock& b)
{
    while (b.getSize() % 4 != 0)
        b.append ("\0", 1);
}

// Adds big-endian 32-bit words modulo 2^32. A last word cut short counts as if zeros followed, so
// a table has the same sum before and after padTo4.
uint32_t checksum (const juce::MemoryBlock& b, size_t start, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4)
    {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < length ? static_cast<const uint8_t*> (b.getData())[start + i + k] : 0u);
        sum += word;
    }
    return sum;
}

/** The replacement text of a name record, or empty to keep the original. */
juce::String replacementFor (uint16_t nameId, const juce::String& style)
{
    const juce::String family (embeddedFontFamily);
    // Regular adds nothing to the full name, giving "Driftcoil Sans" beside "Driftcoil Sans Bold".
    // The PostScript name always carries the style, as in "DriftcoilSans-Regular".
    const auto full = style == "Regular" ? family : family + " " + style;
    switch (nameId)
    {
        case 1: case 16: case 21: return family;
        case 3:  return full + " (Driftcoil)";
        case 4: case 18: return full;
        case 6:  return family.removeCharacters (" ") + "-" + style;
        // Style names such as id 2 keep the source's text, so the source must already have the
        // wanted style.
        default: return {};
    }
}

juce::MemoryBlock encodeName (const juce::String& text, uint16_t platformId)
{
    juce::MemoryBlock out;
    if (platformId == 1)   // Macintosh, Roman: plain ASCII here
        out.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    else                   // Unicode and Windows platforms: UTF-16 big-endian
        for (auto c : text)
            put16 (out, (uint16_t) c);
    return out;
}

/** Rebuilds a format-0 'name' table with the family renamed. */
juce::MemoryBlock renamedNameTable (const juce::MemoryBlock& font, size_t table, const juce::String& style)
{
    const uint16_t count = read16 (font, table + 2);
    // The string offsets in the records count from here, not from the start of the table.
    const size_t storage = table + read16 (font, table + 4);

    // Replacement changes text lengths, so both blocks grow together and a record takes the
    // current size of strings as its offset. After a first text of 28 bytes, the second record
    // gets offset 28.
    juce::MemoryBlock records, strings;
    for (uint16_t r = 0; r < count; ++r)
    {
        const size_t rec = table + 6 + 12u * r;
        const uint16_t platformId = read16 (font, rec), nameId = read16 (font, rec + 6);
        const auto replacement = replacementFor (nameId, style);

        juce::MemoryBlock text;
        if (replacement.isNotEmpty())
            text = encodeName (replacement, platformId);
        else
            text.append (static_cast<const char*> (font.getData()) + storage + read16 (font, rec + 10), read16 (font, rec + 8));

        for (int k = 0; k < 4; ++k)
            put16 (records, read16 (font, rec + 2u * (size_t) k));   // platform, encoding, language, name ids
        put16 (records, (uint16_t) text.getSize());
        put16 (records, (uint16_t) strings.getSize());
        strings.append (text.getData(), text.getSize());
    }

    juce::MemoryBlock out;
    put16 (out, 0);
    put16 (out, count);
    put16 (out, (uint16_t) (6 + records.getSize()));
    out.append (records.getData(), records.getSize());
    out.append (strings.getData(), strings.getSize());
    return out;
}
} // namespace

bool writeRenamedFont (const juce::File& source, const juce::String& style, const juce::File& destination)
{
    juce::MemoryBlock font;
    if (! source.loadFileAsData (font) || font.getSize() < 12)
        return false;

    // collect the tables, dropping a digital signature the edit would invalidate
    std::map<uint32_t, juce::MemoryBlock> tables;   // ordered by tag, as the directory must be
    const uint16_t numTables = read16 (font, 4);
    for (uint16_t t = 0; t < numTables; ++t)
    {
        const size_t entry = 12 + 16u * t;
        const uint32_t tag = read32 (font, entry);
        const size_t offset = read32 (font, entry + 8), length = read32 (font, entry + 12);
        if (offset + length > font.getSize())
            return false;
        if (tag == 0x44534947)   // 'DSIG'
            continue;
        if (tag == 0x6e616d65 && read16 (font, offset) != 0)   // only format 0 names are rewritten
            return false;
        tables[tag] = tag == 0x6e616d65   // 'name'
                          ? renamedNameTable (font, offset, style)
                          : juce::MemoryBlock (static_cast<const char*> (font.getData()) + offset, length);
    }

    const auto headTag = 0x68656164u;
    if (tables.count (headTag) == 0 || tables.count (0x6e616d65) == 0)
        return false;
    // Has to happen before the directory is written, because the table's own checksum is taken
    // with this field at zero.
    set32 (tables[headTag], 8, 0);   // checkSumAdjustment, recomputed below

    juce::MemoryBlock out;
    const auto n = (uint16_t) tables.size();
    uint16_t entrySelector = 0;
    // Finds the largest power of two not above n. For 10 tables entrySelector ends at 3,
    // searchRange is 128 and the last header field is 160 - 128 = 32.
    while ((2u << entrySelector) <= n)
        ++entrySelector;
    const uint16_t searchRange = (uint16_t) (16u << entrySelector);
    put32 (out, read32 (font, 0));
    put16 (out, n);
    put16 (out, searchRange);
    put16 (out, entrySelector);
    put16 (out, (uint16_t) (n * 16 - searchRange));

    const size_t directory = out.getSize();
    size_t offset = directory + 16u * n;
    size_t headOffset = 0;
    for (auto& [tag, data] : tables)
    {
        put32 (out, tag);
        put32 (out, checksum (data, 0, data.getSize()));
        put32 (out, (uint32_t) offset);
        put32 (out, (uint32_t) data.getSize());
        // Predicts where the second loop puts the next table, so the rounding must agree with
        // padTo4: a table of 54 bytes is listed as 54 but takes up 56. Both loops rely on the same
        // map order.
        offset += (data.getSize() + 3) & ~size_t (3);
    }
    for (auto& [tag, data] : tables)
    {
        if (tag == headTag)
            headOffset = out.getSize();
        out.append (data.getData(), data.getSize());
        padTo4 (out);
    }

    // Makes the words of the finished file add up to 0xB1B0AFBA. A later change to the buffer
    // would break that sum.
    set32 (out, headOffset + 8, 0xB1B0AFBAu - checksum (out, 0, out.getSize()));
    return destination.replaceWithData (out.getData(), out.getSize());
}

// A failure on the regular font ends the work before the bold one is tried.
bool writeFonts (const juce::File& regularSource, const juce::File& boldSource, const juce::File& outputDirectory)
{
    return writeRenamedFont (regularSource, "Regular", outputDirectory.getChildFile ("helvetica-webfont.ttf"))
        && writeRenamedFont (boldSource, "Bold", outputDirectory.getChildFile ("helvetica_bold.ttf"));
}
} // namespace resgen
