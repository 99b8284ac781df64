// libFuzzer target: arbitrary bytes as a settings file (the editor's remembered width, the
// Standalone application's audio setup), opened the way both programs open it: checked and,
// if refused, moved aside; otherwise read by juce::PropertiesFile with every value read back,
// as XML too, as the Standalone reads its audio setup. Nothing may crash, hang or run away.

#include "state/SettingsGuard.h"
#include "PluginEditor.h"
#include "state/SafeXml.h"
#include "ScratchFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
constexpr char settingsName[] = "Driftcoil.settings";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& file = scratchFile<settingsName>();
    if (! file.replaceWithData (data, size))
        std::abort();

    const auto checked = SettingsGuard::guardSettingsFile (file);
    if (checked == juce::File())
        return 0;

    juce::PropertiesFile settings (checked, AudioPluginAudioProcessorEditor::settingsOptions());
    const auto& values = settings.getAllProperties();
    for (const auto& key : values.getAllKeys())
    {
        settings.getIntValue (key);
        settings.getXmlValue (key);
    }
    return 0;
}
