#pragma once

#include "PluginEditor.h"
#include "support/ProcessorHarness.h"
#include "support/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

/** A prepared processor in a home folder of its own, with the main window opened on it the way
    the editor opens it. */
struct EditorFixture : ::testing::Test
{
    ScopedTemporaryHome home;
    ProcessorHarness harness;
    std::unique_ptr<MainWindow> window;

    void SetUp() override { harness.prepare (48000.0); }
    void TearDown() override { window.reset(); }

    AudioPluginAudioProcessor& processor() { return *harness.processor; }

    MainWindow& open()
    {
        window = std::make_unique<MainWindow> (processor());
        window->setBounds (0, 0, design::width, design::height);
        window->setVisible (true);
        pump();
        return *window;
    }

    /** Lets asynchronous notifications and posted clicks run. */
    static void pump (int milliseconds = 40) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    float value (const char* id) { return processor().parameters.getRawParameterValue (id)->load(); }
    void setValue (const char* id, float v) { harness.set (id, v); }
    juce::var selectedIr() { return processor().parameters.state[AudioPluginAudioProcessor::selected_ir]; }

    /** The response the processor plays now. */
    int loadedIr()
    {
        const auto& loaded = processor().loadedImpulseResponse;
        for (size_t i = 0; i < processor().impulseResponses.size(); ++i)
            if (loaded && loaded->data == processor().impulseResponses[i].data)
                return (int) i;
        return -1;
    }

    /** Writes a preset file holding the current state with Mix and the response changed. */
    void writePreset (const juce::File& folder, const juce::String& name, float mix, int ir)
    {
        auto state = processor().parameters.copyState();
        for (auto child : state)
            if (child.getProperty ("id") == "Mix")
                child.setProperty ("value", mix, nullptr);
        state.setProperty (AudioPluginAudioProcessor::selected_ir, ir, nullptr);
        folder.createDirectory();
        ASSERT_TRUE (folder.getChildFile (name + ".preset").replaceWithText (state.createXml()->toString()));
    }

    /** Lets the picture store decode what the last paint asked for (at most 20 s). */
    static void waitForPictures()
    {
        const juce::SharedResourcePointer<pictures::Store> pictures;
        for (int i = 0; i < 2000 && pictures->isDecoding(); ++i)
            pump (10);
    }

    /** Leaves a picture of the component, at half size, in the build tree for review. */
    static void keepPicture (juce::Component& component, const char* name)
    {
        const auto picture = juce::File (DRIFTCOIL_SCREENSHOT_DIR).getChildFile (name);
        picture.getParentDirectory().createDirectory();
        picture.deleteFile();
        component.createComponentSnapshot (component.getLocalBounds(), true, 0.5f); // asks for the pictures
        waitForPictures();
        juce::FileOutputStream out (picture);
        juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds(), true, 0.5f), out);
    }

    static juce::File factoryFolder() { return Utilities::PresetManager::factoryPresetDirectory(); }
    static juce::File userFolder() { return Utilities::PresetManager::userPresetDirectory(); }
};
