/*
 * Loads every embedded PNG on a low-priority thread that starts with the object, and holds the
 * results until destruction.
 */
#include "PicturePreloader.h"

#include "Embedded.h"
#include "ResourceTable.h"

#include <algorithm>

PicturePreloader::PicturePreloader() : juce::Thread ("Driftcoil pictures")
{
    startThread (Priority::low);
}

PicturePreloader::~PicturePreloader()
{
    // Has to finish before `pictures` is destroyed, because run() appends to it.
    stopThread (10000);
}

void PicturePreloader::run()
{
    // Largest first: the knob strips are most of the work and every one of them is needed.
    std::vector<std::pair<int, const char*>> pngs;
    for (int i = 0; i < ResourceTable::size(); ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        int size = 0;
        // Called only for the byte count it writes to `size`, the sort key below.
        BinaryData::getNamedResource (name, size);
        if (juce::String (BinaryData::getNamedResourceOriginalFilename (name)).endsWith (".png"))
            pngs.emplace_back (size, name);
    }
    std::sort (pngs.begin(), pngs.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& [size, name] : pngs)
    {
        // Checked between pictures, so a stop request waits for the current one.
        if (threadShouldExit())
            return;
        pictures.push_back (embedded::image (name));
    }
}
