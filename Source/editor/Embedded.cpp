#include "Embedded.h"

#include "ResourceTable.h"

#include <map>
#include <mutex>

namespace embedded
{
namespace
{
juce::Typeface::Ptr typeface (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
}

std::mutex& decodingLockFor (const void* picture)
{
    static std::mutex mapLock;
    static std::map<const void*, std::mutex> locks;
    const std::scoped_lock lock (mapLock);
    return locks[picture];
}

juce::Font fontOf (const char* resourceName, float height)
{
    if (auto face = typeface (resourceName))
        return juce::Font (face).withHeight (height);
    return juce::Font (height);
}
} // namespace

juce::Image image (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr)
        return {};

    // One decode per picture: a window opening while the pictures are decoded in the background
    // decodes the others alongside, waits only for a picture already under way, and then finds
    // it cached instead of decoding it again.
    const std::scoped_lock lock (decodingLockFor (data));
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Font regularFont (float height) { return fontOf ("helveticawebfont_ttf", height); }
juce::Font boldFont (float height) { return fontOf ("helvetica_bold_ttf", height); }
} // namespace embedded
