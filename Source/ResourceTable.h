#pragma once

#include <BinaryData.h>

#include <string_view>
#include <vector>

// The embedded resource table (namespace BinaryData), generated at build time from the
// resource generator's output and linked into the shared code.
namespace ResourceTable
{
/** Number of entries in BinaryData::namedResourceList. */
inline int size() noexcept { return BinaryData::namedResourceListSize; }

/** The table's impulse responses (its ".wav" entries) as indexes into namedResourceList, in
    table order: the response bank, the selector's items and the Response parameter's choices. */
inline std::vector<int> responseEntries()
{
    std::vector<int> entries;
    for (int i = 0; i < size(); ++i)
    {
        const std::string_view fileName (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));
        if (fileName.size() > 4 && fileName.substr (fileName.size() - 4) == ".wav")
            entries.push_back (i);
    }
    return entries;
}
} // namespace ResourceTable
