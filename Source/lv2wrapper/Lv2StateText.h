#pragma once

#include "state/Document.h"

#include <cstddef>
#include <cstring>

/** The plug-in's state as JUCE's LV2 wrapper stores it: MemoryBlock's base64 text,
    "<size>.<characters>". The wrapper decodes it before the plug-in sees anything, and the
    decoder takes the size on trust: it reads it as an int (so "4294967295" is −1) and allocates
    that many bytes at once, and a negative size throws std::bad_alloc through the host. */
namespace Lv2StateText
{
/** Largest state the plug-in takes (Document::maxHostStateBytes). */
constexpr std::size_t maxStateBytes = Document::maxHostStateBytes;

/** True if the text is exactly what JUCE's encoder writes for a state the plug-in could take:
    a size in plain decimal digits, at most maxStateBytes; a dot; and exactly as many characters
    of JUCE's base64 alphabet as encode that many bytes. Read, as the wrapper reads it, up to
    the first NUL within `size` bytes. */
inline bool isWellFormed (const char* text, std::size_t size) noexcept
{
    if (text == nullptr)
        return false;
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, size));
    const auto* const end = nul != nullptr ? nul : text + size;
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', (std::size_t) (end - text)));
    if (dot == nullptr || dot == text)
        return false;

    std::size_t bytes = 0;
    for (const auto* c = text; c < dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        bytes = bytes * 10 + (std::size_t) (*c - '0');
        if (bytes > maxStateBytes)
            return false;
    }

    // JUCE's alphabet: '.', letters, digits and '+', six bits a character.
    for (const auto* c = dot + 1; c < end; ++c)
        if (! ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '.' || *c == '+'))
            return false;
    return (std::size_t) (end - (dot + 1)) == (bytes * 8 + 5) / 6;
}
} // namespace Lv2StateText
