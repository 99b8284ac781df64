#pragma once

#include "Clip.h"
#include "DeleteWindow.h"
#include "GainMeter.h"
#include "Knob.h"
#include "LookAndFeel2.h"
#include "PluginProcessor.h"
#include "RotarySliderStyle.h"
#include "SaveWindow.h"
#include "SelectionBox.h"
#include "StateButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The whole face of the plug-in at its design size: knobs, switches, the preset bar, the
    impulse-response selector, meters, clip lights and the save and delete windows. It follows
    the processor's state tree, so a preset load or a host restore moves the selector. */
class MainWindow : public juce::Component, public juce::ValueTree::Listener, public juce::FileDragAndDropTarget
{
public:
    explicit MainWindow (AudioPluginAudioProcessor&);
    ~MainWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    /** A file dropped on the window is loaded as the response (one file at a time). */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Loads a player's response (read on a thread of its own) and says in the message line
        what came of it. Returns at once. */
    void loadResponseFile (const juce::File& file);
    /** Opens the file chooser for a player's response, in the folder used last. */
    void chooseResponseFile();
    /** Item IDs of the held file's entry and of "LOAD FILE…", after the bank's. */
    static constexpr int fileItemId = 100000, loadItemId = 100001;

    /** Starts decoding the pictures the window shows first, for the physical scale it will be
        shown at, so that they are ready or nearly so by its first paint. */
    void prefetchPictures (float physicalScale);

    /** The item of the preset list after and before `selected` (−1: none) among `count`
        items, wrapping around at both ends. */
    static int nextItem (int selected, int count) noexcept;
    static int previousItem (int selected, int count) noexcept;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // The parts of the face, public for the tests that drive them.
    AudioPluginAudioProcessor& audioProcessor;
    FilmStrip background;

    RotarySliderStyle<147> ioKnobStyle;
    RotarySliderStyle<129> mixKnobStyle;
    RotarySliderStyle<129> smallKnobStyle1;
    RotarySliderStyle<129> smallKnobStyle2;
    RotarySliderStyle<129> smallKnobStyle3;
    RotarySliderStyle<129> smallKnobStyle4;
    RotarySliderStyle<1> presetBoxStyle;
    LookAndFeel2 irBoxStyle;

    StateButton bypassButton;
    juce::ImageButton saveButton { "Save" };
    juce::ImageButton deleteButton { "Load" };
    juce::ImageButton presetLeftButton { "Left" };
    juce::ImageButton presetRightButton { "Right" };
    StateButton modulationButton;
    Knob inputGainSlider;
    Knob outputGainSlider;
    juce::ToggleButton versionToggle;
    juce::Label versionLabel { "Version Number", "v" JucePlugin_VersionString };
    Knob mixSlider;
    Knob decaySlider;
    Knob preDelaySlider;
    Knob driveSlider;
    Knob highpassSlider;
    Knob lowpassSlider;
    StateButton hifiSwitch;
    juce::Image saveIcon;
    juce::Image deleteIcon;
    juce::Image presetLeftImage;
    juce::Image presetRightImage;
    juce::ImageButton irUpButton { "Arrow Up" };
    juce::ImageButton irDownButton { "Arrow Down" };
    juce::Image irUpImage;
    juce::Image irDownImage;
    GainMeter inputMeter;
    GainMeter outputMeter;
    Utilities::PresetManager* presetManager;
    SelectionBox presetBox;
    SelectionBox irBox;
    Clip inputClip;
    Clip outputClip;
    SaveWindow saveWindow;
    DeleteWindow deleteWindow;
    /** The line under the response's display that says what came of a file. */
    juce::Label fileMessage;
    /** The file chooser while it is open. */
    std::unique_ptr<juce::FileChooser> fileChooser;
    /** Hides the message line again. */
    struct Timeout final : juce::Timer
    {
        std::function<void()> onTimeout;
        void timerCallback() override
        {
            stopTimer();
            if (onTimeout)
                onTimeout();
        }
    } fileMessageTimeout;

    std::unique_ptr<ButtonAttachment> bypassAttachment, modulateAttachment, hifiAttachment;
    std::unique_ptr<SliderAttachment> inputGainAttachment, outputGainAttachment, mixAttachment, decayAttachment,
        preDelayAttachment, driveAttachment, lowpassAttachment, highpassAttachment;

    /** The embedded impulse responses, in the selector's item order. */
    std::vector<RawData> irList;

private:
    /** Which entry the preset list selects after it is filled. */
    enum class PresetSelection { current, none };

    void fillPresetList (PresetSelection);
    /** Selects the current preset's entry in the preset list, loading nothing. */
    void showCurrentPreset();
    void selectImpulseResponse (int index);
    /** The selector's item of the response the processor plays, or the default one's. */
    int playingImpulseResponse() const;
    void installCallbacks();
    /** Ties every control to its parameter. */
    void attachControls();
    /** Adds the controls, meters and labels, later ones on top. */
    void addChildren();
    /** Gives each knob, list and icon its look. */
    void applyLooks();
    /** Lists every impulse response of the resource table, in table order, under its headings,
        then the held file and "LOAD FILE…". */
    void fillResponseSelector();
    /** Entries the response arrows step through: the bank's, and the held file's. */
    int responseEntryCount() const;
    /** Selects entry `entry` of those the arrows step through, as a player's choice. */
    void selectResponseEntry (int entry);
    /** Plays a file read for loadResponseFile, or says why not. */
    void showLoaded (const ResponseFiles::Loaded& loaded, const juce::File& file);
    /** Counts loadResponseFile's requests: only the newest one's file plays. */
    int fileRequests = 0;
    /** Shows `text` in the message line for a few seconds (empty: hides it). */
    void showFileMessage (const juce::String& text);
    /** Names the controls for screen readers; nothing on the face changes. */
    void nameForScreenReaders();
    void savePreset();
    /** The eight knobs with their parameter IDs, for the settings they share. */
    std::vector<std::pair<juce::Slider*, const char*>> knobs();

    /** Item ID of the first user preset in the preset list: the user part starts there. */
    int firstUserPresetId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
