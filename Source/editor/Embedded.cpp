/*
 * Resources are looked up by name, pictures going through JUCE's image cache and typefaces through
 * the shared picture store.
 */
#include "Embedded.h"

#include "FilmStrip.h"
#include "ResourceTable.h"

namespace embedded
{
namespace
{
juce::Font fontOf (const char* resourceName, float height)
{
    if (auto face = juce::SharedResourcePointer<pictures::Store>()->typeface (resourceName))
        return juce::Font (face).withHeight (height);
    // A missing or unloadable typeface falls back to JUCE's default font at the same height, so
    // text still appears.
    return juce::Font (height);
}
} // namespace

juce::Image image (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Font regularFont (float height) { return fontOf ("helveticawebfont_ttf", height); }
juce::Font boldFont (float height) { return fontOf ("helvetica_bold_ttf", height); }
} // namespace embedded
