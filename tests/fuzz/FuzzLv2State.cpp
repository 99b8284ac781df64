// libFuzzer target: bytes as the plug-in's state text in an LV2 host's store, "<size>.<base64>".
// What the LV2 entry point lets through goes on as JUCE's wrapper takes it: decoded by
// MemoryBlock, restored, processed and saved again. Nothing may crash, hang or allocate more
// than a state the plug-in takes.

#include "FuzzSupport.h"
#include "lv2wrapper/Lv2StateText.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    if (! Lv2StateText::isWellFormed (text, size))
        return 0;

    juce::MemoryBlock state;
    state.fromBase64Encoding (juce::String (text, size));
    if (state.getSize() > Lv2StateText::maxStateBytes)
        std::abort();
    auto& p = FuzzSupport::processor();
    p.setStateInformation (state.getData(), (int) state.getSize());
    FuzzSupport::processOneBlock (p);
    FuzzSupport::checkSavedState (p);
    return 0;
}
