/*
 * Opens the plug-in window at the width the user last left it and scales a fixed-size face to fill
 * it. The constructor reads the stored width, sizes the editor and then applies the limits; each
 * change of size reaches resized(), which turns the width into one scale factor. Width drives
 * everything: height is derived from it, and it alone is written back on destruction.
 * settingsOptions() and settingsFile() together decide where it is kept.
 */
#include "state/SettingsGuard.h"
#include "PluginEditor.h"

#include "state/SafeXml.h"
#include "state/UserFolders.h"
#include "editor/Design.h"

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      mainWindow (p)
{
    addAndMakeVisible (mainWindow);

    // PropertiesFile falls back to parsing XML (recursively) whatever format it writes, so the
    // file is checked first; a refused one is moved aside and the editor opens at its default width.
    settings = std::make_unique<juce::PropertiesFile> (SettingsGuard::guardSettingsFile (settingsFile()), settingsOptions());
    const int width = settings->getIntValue (widthKey, design::defaultEditorWidth);

    setConstrainer (&constrainer);
    getConstrainer()->setFixedAspectRatio ((double) design::aspectRatio);
    // A change of size calls resized() at once, while the limits are still unset; the height uses
    // the same truncation as checkBounds().
    setSize (width, (int) ((float) width / design::aspectRatio));
    setResizable (true, true);
    // The constrainer brings a stored width outside the limits back inside them.
    constrainer.setSizeLimits (design::minimumEditorWidth, design::minimumEditorHeight,
                               design::maximumEditorWidth, design::maximumEditorHeight);
    // Setting limits does not touch the current bounds, so they are passed through checkBounds()
    // once here.
    setBoundsConstrained (getBounds());
}

void AudioPluginAudioProcessorEditor::FaceConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                    const juce::Rectangle<int>& previousBounds,
                                                                    const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                                    bool isStretchingLeft, bool isStretchingBottom,
                                                                    bool isStretchingRight)
{
    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                             isStretchingBottom, isStretchingRight);
    // Runs last, because the base class may round the height its own way; the width it settled on
    // stays.
    bounds.setHeight ((int) ((float) bounds.getWidth() / design::aspectRatio));
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Stored as a decimal, so 900 becomes 900.0, and getIntValue() reads the whole part back. The
    // PropertiesFile saves the change when it is destroyed, after this body.
    settings->setValue (widthKey, juce::var ((double) (float) getWidth()));
}

juce::PropertiesFile::Options AudioPluginAudioProcessorEditor::settingsOptions()
{
    // The names and folders form the path, so changing one leaves widths already stored behind.
    juce::PropertiesFile::Options options;
    options.applicationName = "Driftcoil";
    options.filenameSuffix = "settings";
    options.folderName = "Orvane Audio/Driftcoil";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    return options;
}

juce::File AudioPluginAudioProcessorEditor::settingsFile()
{
    const auto options = settingsOptions();
   #if JUCE_LINUX || JUCE_BSD
    return UserFolders::config().getChildFile (options.folderName).getChildFile (options.applicationName + "." + options.filenameSuffix);
   #else
    return options.getDefaultFile();
   #endif
}

void AudioPluginAudioProcessorEditor::resized()
{
    // The face keeps its design-size layout; only the transform changes, so a window 1.5 times the
    // design width gives scale 1.5.
    const float scale = (float) getWidth() / (float) design::width;
    mainWindow.setBounds (0, 0, design::width, design::height);
    mainWindow.setTransform (juce::AffineTransform::scale (scale));

    // Decoding starts now rather than at the first paint, for the display the window opens on.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    mainWindow.prefetchPictures (scale * (display != nullptr ? (float) display->scale : 1.0f)
                                 * juce::Desktop::getInstance().getGlobalScaleFactor());
}

int AudioPluginAudioProcessorEditor::getControlParameterIndex (juce::Component& component)
{
    // A knob's component ID must equal its parameter's ID exactly; other components give −1, even
    // if a parameter shares their ID.
    static constexpr const char* knobIds[] { "Input Gain", "Output Gain", "Decay", "Mix",
                                             "Pre Delay", "Lowpass", "Highpass", "Drive" };
    const auto id = component.getComponentID();
    if (std::none_of (std::begin (knobIds), std::end (knobIds), [&] (const char* knob) { return id == knob; }))
        return -1;

    // The result is the position in the processor's own list, not in knobIds.
    const auto& parameters = processorRef.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]); withId != nullptr && withId->paramID == id)
            return i;
    return -1;
}
