#pragma once

#include "PluginProcessor.h"
#include "editor/MainWindow.h"

/** The plug-in window: the main window at its design size, scaled uniformly to the editor's
    width. The aspect ratio is fixed, the width limited, and the last width remembered per user. */
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor&);
    ~AudioPluginAudioProcessorEditor() override;

    void resized() override;
    /** The index of the parameter a knob controls, for the host's menu under the mouse; −1 elsewhere. */
    int getControlParameterIndex (juce::Component&) override;

    /** Options of the per-user settings file that keeps the width. */
    static juce::PropertiesFile::Options settingsOptions();
    /** Where that file lives: JUCE's place for the options, except on Linux, where per-user
        settings belong in the XDG configuration folder rather than at the top of the home folder. */
    static juce::File settingsFile();
    /** Key under which the width is kept. */
    inline static const juce::String widthKey { "width" };

    /** Keeps the design's aspect ratio with the height truncated, never rounded up, so the
        scaled face always covers the whole window. */
    struct FaceConstrainer final : juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
    };

private:
    AudioPluginAudioProcessor& processorRef;
    std::unique_ptr<juce::PropertiesFile> settings;
    FaceConstrainer constrainer;
    MainWindow mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
