#pragma once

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
} // namespace ResourceTable
