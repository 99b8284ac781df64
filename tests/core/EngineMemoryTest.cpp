#include "engine/ResponseEngines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
/** The kernel's transparent huge page mode, e.g. "madvise"; empty where it has none. */
std::string hugePageMode()
{
    std::ifstream file ("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline (file, line);
    const auto open = line.find ('['), close = line.find (']');
    return open == std::string::npos || close == std::string::npos ? std::string() : line.substr (open + 1, close - open - 1);
}

/** The "THPeligible" value of the mapping that holds `address`, or -1 if none says. */
int hugePageEligibility (const void* address)
{
    std::ifstream smaps ("/proc/self/smaps");
    const auto target = (std::uintptr_t) address;
    bool inside = false;
    for (std::string line; std::getline (smaps, line);)
    {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream header (line);
        if (header >> std::hex >> start >> dash >> end && dash == '-')
        {
            inside = start <= target && target < end;
            continue;
        }
        if (inside && line.rfind ("THPeligible:", 0) == 0)
            return std::stoi (line.substr (12));
    }
    return -1;
}
} // namespace

TEST (EngineMemory, EachSetLivesOnMemoryAdvisedForHugePages)
{
    const auto engines = std::make_unique<ResponseEngines>();
    EXPECT_EQ ((std::uintptr_t) engines.get() % ResponseEngines::memoryAlignment, 0u);

    const auto mode = hugePageMode();
    if (mode.empty() || mode == "never")
        GTEST_SKIP() << "this kernel offers no transparent huge pages";

    // In "madvise" mode only advised memory is eligible; "always" makes any large mapping so.
    EXPECT_EQ (hugePageEligibility (engines.get()), 1) << "mode: " << mode;
    EXPECT_EQ (hugePageEligibility (&engines->tailRight), 1);
}
