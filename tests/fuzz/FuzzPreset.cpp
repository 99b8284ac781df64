// libFuzzer target: arbitrary bytes as the contents of a preset file, loaded by name.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = FuzzSupport::processor();
    static const auto file = Utilities::PresetManager::userPresetDirectory().getChildFile ("Fuzz.preset");
    if (! file.replaceWithData (data, size))
        std::abort();

    p.presetManager.loadPreset ("Fuzz");
    if (p.parameters.state.getType().toString() != "op")
        std::abort();
    FuzzSupport::processOneBlock (p);
    FuzzSupport::checkSavedState (p);
    return 0;
}
