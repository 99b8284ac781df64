// The Standalone application: JUCE's own window and audio settings, with one change of
// default. A first start opens the input when it cannot feed back (StandaloneInput.h), so the
// application is heard out of the box; on a machine whose input and output are one device the
// input stays muted as JUCE has it, and the window says so.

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
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = properties.getUserSettings();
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
        properties.saveIfNeeded();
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

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
