/*
 * Turns trimmed text into a double by vetting its sign and first character, then handing the rest
 * to from_chars.
 */
#include "Numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace Numbers
{
std::optional<double> read (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    const char* first = trimmed.data();
    const char* const last = first + trimmed.size();
    // from_chars takes no '+', and would take "inf" and "nan", which are not numbers here.
    if (first != last && (*first == '+' || *first == '-'))
        ++first;
    if (first == last || ! (std::isdigit ((unsigned char) *first) || *first == '.'))
        return std::nullopt;
    // Steps back onto a '-', which from_chars does read; "+7" stays at the '7'.
    if (first != trimmed.data() && trimmed.front() == '-')
        --first;
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    // "1.5x" fails on end != last, "1e999" on the range error.
    if (error != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace Numbers
