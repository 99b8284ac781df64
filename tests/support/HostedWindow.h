#pragma once

#include "HostedState.h"
#include "PluginEditor.h"
#include "support/ProcessProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
 #define DRIFTCOIL_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define DRIFTCOIL_HEAP_FROM_SANITIZER 1
 #endif
#endif
#ifdef DRIFTCOIL_HEAP_FROM_SANITIZER
 #include <sanitizer/allocator_interface.h>
#endif

/** The built bundle hosted through JUCE's VST3 client, its editor opened in a real window as a
    host opens it (needs an X display), and what the process holds meanwhile. */
namespace hostedWindow
{
inline void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

/** Bytes the process's heap hands out now: freed memory that the allocator keeps does not count.
    Under AddressSanitizer its own allocator serves every allocation and glibc's counts stay still. */
inline double heapBytesInUse()
{
   #ifdef DRIFTCOIL_HEAP_FROM_SANITIZER
    return (double) __sanitizer_get_current_allocated_bytes();
   #else
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
   #endif
}

/** A new instance of the bundle, or nullptr with the reason in `error`. */
inline std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::String& bundle, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (bundle).getFullPathName());
    if (types.isEmpty())
    {
        error = "not a loadable bundle: " + bundle;
        return nullptr;
    }
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

/** Has the instance load the default impulse response now, as a restored project does: the
    window then opens on a response already loaded. */
inline bool loadDefaultResponse (juce::AudioPluginInstance& instance)
{
    auto state = HostedState::read (instance);
    auto xml = state ? juce::AudioProcessor::getXmlFromBinary (state->getData(), (int) state->getSize()) : nullptr;
    if (xml == nullptr)
        return false;
    xml->setAttribute (AudioPluginAudioProcessor::selected_ir, AudioPluginAudioProcessor::defaultImpulseResponse);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return HostedState::restore (instance, blob);
}

/** Makes the next editor open at this width, through the settings file it reads. */
inline void rememberWidth (int width)
{
    const auto file = AudioPluginAudioProcessorEditor::settingsFile();
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, AudioPluginAudioProcessorEditor::settingsOptions());
    settings.setValue (AudioPluginAudioProcessorEditor::widthKey, juce::var ((double) width));
    settings.saveIfNeeded();
}

/** Without a window manager, Xlib's default handler exits on the first harmless error. */
inline int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

/** Opens the editor in a window at the screen's top-left corner, as a host does. */
inline std::unique_ptr<juce::AudioProcessorEditor> open (juce::AudioPluginInstance& instance)
{
    XSetErrorHandler (ignoreXErrors);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    return editor;
}

/** Runs the message loop until the process has used under 10 % of a core for half a second
    (at most `limitMs`): the window has painted and its pictures are decoded. (The loop itself
    polls every millisecond, a few % of a core; decoding takes a whole one or more.) */
inline void pumpUntilIdle (int limitMs = 15000)
{
    for (int waited = 0; waited < limitMs; waited += 500)
    {
        const double before = processProbe::cpuSeconds();
        pump (500);
        if (processProbe::cpuSeconds() - before < 0.05)
            return;
    }
}
} // namespace hostedWindow
