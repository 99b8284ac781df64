// libFuzzer target: arbitrary bytes as a host state, restored, processed and saved again.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = FuzzSupport::processor();
    p.setStateInformation (data, (int) size);
    FuzzSupport::processOneBlock (p);
    FuzzSupport::checkSavedState (p);
    return 0;
}
