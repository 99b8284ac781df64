#pragma once

#include <cstddef>
#include <vector>

namespace Utilities::FactoryPresetData
{
/** One shipped factory preset, compiled into the plug-in. */
struct EmbeddedPreset
{
    /** Path below the factory folder in UTF-8, '/'-separated (e.g. "Guitar/Twang Tank.preset"). */
    const char* relativePath;
    /** The file's bytes, exactly as shipped. */
    const char* data;
    /** Number of bytes in data. */
    std::size_t size;
};

/** Every shipped factory preset, sorted by path. */
const std::vector<EmbeddedPreset>& all();
} // namespace Utilities::FactoryPresetData
