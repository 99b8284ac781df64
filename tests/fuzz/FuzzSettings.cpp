// libFuzzer target: arbitrary bytes as a settings file (the editor's remembered width, the
// Standalone application's audio setup), opened the way both programs open it: checked and,
// if refused, moved aside; otherwise read by juce::PropertiesFile with every value read back,
// as XML too, as the Standalone reads its audio setup. Nothing may crash, hang or run away.

#include "PluginEditor.h"
#include "SafeXml.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto file = []
    {
        static char folderTemplate[] = "/tmp/driftcoil-fuzz-settings-XXXXXX";
        const char* folder = mkdtemp (folderTemplate);
        if (folder == nullptr)
            std::abort();
        std::atexit ([] { juce::File (folderTemplate).deleteRecursively(); });
        return juce::File (folder).getChildFile ("Driftcoil.settings");
    }();
    if (! file.replaceWithData (data, size))
        std::abort();

    const auto checked = SafeXml::guardSettingsFile (file);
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
