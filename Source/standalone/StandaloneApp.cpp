// The Standalone application: JUCE's own window and audio settings, with one change of
// default. A first start opens the input when it cannot feed back (StandaloneInput.h), so the
// application is heard out of the box; on a machine whose input and output are one device the
// input stays muted as JUCE has it, and the window says so.

#include "state/SettingsGuard.h"
#include "state/SafeXml.h"
#include "state/UserFolders.h"
#include "StandaloneInput.h"

// The headers JUCE's own Standalone application includes, in its order.
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        openSettings();
        auto* settings = userSettings.get();
        const bool firstStart = ! settings->containsKey ("shouldMuteInput");

        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);

        auto& holder = *window->pluginHolder;
        if (firstStart)
        {
            auto& devices = holder.deviceManager;
            // A running JACK server is where this machine's audio goes: play through it.
            if (jackServerIsRunning (devices))
                devices.setCurrentAudioDeviceType ("JACK", true);

            const auto setup = devices.getAudioDeviceSetup();
            if (Utilities::inputStaysOpenAtFirstStart (devices.getCurrentAudioDeviceType(), setup.inputDeviceName,
                                                        setup.outputDeviceName))
                holder.getMuteInputValue().setValue (false);
            // The choice stands from now on; the user changes it in the audio settings.
            holder.saveAudioDeviceState();
        }

        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        if (userSettings != nullptr)
            userSettings->saveIfNeeded();
        if (commonSettings != nullptr)
            commonSettings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    /** True when JACK is offered and lists a device, which it does only with a server running. */
    static bool jackServerIsRunning (juce::AudioDeviceManager& devices)
    {
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK")
            {
                type->scanForDevices();
                return ! type->getDeviceNames (false).isEmpty();
            }
        return false;
    }

    /** Opens the user's settings with the machine-wide ones as fallback, the files and formats
        juce::ApplicationProperties uses, each checked first: PropertiesFile parses XML
        recursively and unpacks without a limit, so a refused file is moved aside (see
        SettingsGuard::guardSettingsFile) and the application starts with its defaults. */
    void openSettings()
    {
        // Where JUCE puts both ("~/.config/<name>.settings": the folder's "~" wins over "/var"),
        // below a home that is sound.
        const auto file = UserFolders::home().getChildFile (options.folderName.fromFirstOccurrenceOf ("~/", false, false))
                              .getChildFile (options.applicationName).withFileExtension (options.filenameSuffix);
        auto o = options;
        o.commonToAllUsers = false;
        userSettings = std::make_unique<juce::PropertiesFile> (SettingsGuard::guardSettingsFile (file), o);
        o.commonToAllUsers = true;
        commonSettings = std::make_unique<juce::PropertiesFile> (SettingsGuard::guardSettingsFile (file), o);
        userSettings->setFallbackPropertySet (commonSettings.get());
    }

    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> commonSettings, userSettings; // the user's refer to the common ones
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
