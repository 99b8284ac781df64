#pragma once

#include <string_view>
#include <vector>

// The lookup interface of the embedded resource table (namespace BinaryData). The table is
// generated at build time from the resource generator's output and linked into the plug-in
// and every executable; the shared code reaches it through these declarations, which match
// the generated ones, because the generator itself runs on the shared code.
namespace BinaryData
{
extern const char* namedResourceList[];
extern const char* originalFilenames[];
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace BinaryData

namespace ResourceTable
{
/** Number of entries in BinaryData::namedResourceList. */
int size() noexcept;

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
