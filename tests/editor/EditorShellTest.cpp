// The plug-in window as the host holds it: size, scale, remembered width and the parameter
// under the mouse.

#include "editor/Design.h"
#include "editor/EditorFixture.h"

namespace
{
// Opens the real host-side editor, unlike the base fixture's open(), which makes a bare
// MainWindow. The base TearDown knows nothing of the editor; one still open at the end of a test
// goes with this struct's members, before the base's processor and home folder.
struct EditorShell : EditorFixture
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    juce::AudioProcessorEditor& openEditor()
    {
        // The new editor is built before reset() deletes the old one, so tests that reopen it
        // close the first themselves, letting its width reach the settings file before the next
        // constructor reads it.
        editor.reset (processor().createEditor());
        editor->setVisible (true);
        pump();
        return *editor;
    }

    // Needs openEditor() first, and relies on the MainWindow being the editor's first child.
    MainWindow& mainWindow() { return *dynamic_cast<MainWindow*> (editor->getChildComponent (0)); }

    static juce::File settings() { return AudioPluginAudioProcessorEditor::settingsFile(); }
};

TEST_F (EditorShell, FirstOpeningIsTheDefaultSizeAtItsScale)
{
    EXPECT_FALSE (settings().exists());
    auto& e = openEditor();
    EXPECT_EQ (e.getWidth(), 1018);
    EXPECT_EQ (e.getHeight(), 567);
    // The window keeps its full design size whatever the editor's width; only the transform
    // shrinks it, so child positions stay in design coordinates.
    EXPECT_EQ (mainWindow().getBounds(), juce::Rectangle<int> (0, 0, design::width, design::height));
    EXPECT_EQ (mainWindow().getTransform(), juce::AffineTransform::scale (1018.0f / (float) design::width));
    EXPECT_TRUE (e.isResizable());
}

TEST_F (EditorShell, ClicksInAControlsScaledAreaReachIt)
{
    auto& e = openEditor();
    const float scale = 1018.0f / (float) design::width;
    // Turns a point in design coordinates into editor pixels, so the lookup has to go back through
    // the window's transform to find the control.
    auto at = [&] (juce::Point<int> p) { return e.getComponentAt (juce::roundToInt ((float) p.x * scale), juce::roundToInt ((float) p.y * scale)); };
    EXPECT_EQ (at (design::main::mixSlider.getCentre()), &mainWindow().mixSlider);
    EXPECT_EQ (at ({ 900, 920 }), &mainWindow().versionToggle);
    EXPECT_EQ (at (design::main::hifiSwitch.getCentre()), &mainWindow().hifiSwitch);
    EXPECT_EQ (at (design::main::irDownButton.getCentre()), &mainWindow().irDownButton);
}

TEST_F (EditorShell, TheWidthIsRememberedAndKeptWithinItsLimits)
{
    openEditor().setSize (1200, 669);
    editor.reset();
    ASSERT_TRUE (settings().existsAsFile());
    EXPECT_TRUE (settings().isAChildOf (home.folder.getChildFile (".config")));

    auto& e = openEditor();
    EXPECT_EQ (e.getWidth(), 1200);
    editor.reset();

    struct Case
    {
        int stored, width, height;
    };
    // Limits are half and one and a half times the default: 5000 comes down to 1527 (1018 × 1.5),
    // 100 goes up to 509 (1018 / 2), and 1018 passes unchanged.
    for (const auto& c : { Case { 5000, 1527, 851 }, Case { 100, 509, 283 }, Case { 1018, 1018, 567 } })
    {
        juce::PropertiesFile file (settings(), AudioPluginAudioProcessorEditor::settingsOptions());
        file.setValue ("width", c.stored);
        // Must be on disk before the editor opens. Saving here also leaves this object nothing to
        // write when it is destroyed after the editor.
        ASSERT_TRUE (file.saveIfNeeded());

        auto& opened = openEditor();
        EXPECT_EQ (opened.getWidth(), c.width) << c.stored;
        EXPECT_EQ (opened.getHeight(), c.height) << c.stored;
        editor.reset();
    }

    // Dragging keeps the aspect ratio and the limits.
    auto& dragged = openEditor();
    // 3000 × 400 breaks both rules at once: it is too wide, and its ratio is 7.5 where the face's
    // is about 1.8. The 0.01 tolerance allows for whole-pixel sizes.
    dragged.setBoundsConstrained ({ 0, 0, 3000, 400 });
    EXPECT_LE (dragged.getWidth(), 1527);
    EXPECT_NEAR ((double) dragged.getWidth() / dragged.getHeight(), (double) design::width / design::height, 0.01);
}

TEST_F (EditorShell, TheSettingsFollowXdgConfigHome)
{
    const auto config = home.folder.getChildFile ("elsewhere");
    // The path is worked out anew on each call, so both values can be tried without opening an
    // editor.
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (settings(), config.getChildFile ("Orvane Audio/Driftcoil/Driftcoil.settings"));
    setenv ("XDG_CONFIG_HOME", "relative/path", 1); // not absolute: ignored, as the XDG rules say
    EXPECT_EQ (settings(), home.folder.getChildFile (".config/Orvane Audio/Driftcoil/Driftcoil.settings"));
}

TEST_F (EditorShell, AnUnreadableSettingsFileOpensTheDefaultWidth)
{
    settings().getParentDirectory().createDirectory();
    ASSERT_TRUE (settings().replaceWithText ("\x01\x02 not a settings file"));
    EXPECT_EQ (openEditor().getWidth(), 1018);
}

// PropertiesFile would parse such files recursively (or unpack them without a limit) in the
// editor's constructor; they are moved aside, and the editor opens at its default width.
TEST_F (EditorShell, ASettingsFileThatCouldCrashTheParserIsMovedAside)
{
    juce::MemoryOutputStream bomb;
    // Written little-endian, this puts the letters C, P, R, P in the file in that order, the mark
    // by which PropertiesFile knows a compressed file.
    bomb.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    {
        // The inner scope matters: the compressor writes its last bytes when destroyed, before the
        // block is copied below. The 64 rounds of 1 MiB unpack to 64 MiB.
        juce::GZIPCompressorOutputStream zipped (bomb, 9);
        for (int i = 0; i < 64; ++i)
            zipped.writeRepeatedByte ('x', 1 << 20);
    }
    // 200000 elements opened and never closed, one recursion level each, in only about 600 kB.
    const juce::String deep = "<PROPERTIES>" + juce::String::repeatedString ("<a>", 200000);
    // The second round finds the first one's aside file still there, so it also checks that an
    // older one is replaced.
    for (const auto& contents : { juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()), bomb.getMemoryBlock() })
    {
        const auto aside = settings().getSiblingFile ("Driftcoil.settings.unreadable");
        settings().getParentDirectory().createDirectory();
        ASSERT_TRUE (settings().replaceWithData (contents.getData(), contents.getSize()));

        EXPECT_EQ (openEditor().getWidth(), 1018);
        editor->setSize (1200, 669);
        editor.reset();

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, contents);
        EXPECT_EQ (openEditor().getWidth(), 1200); // the new settings file works
        editor.reset();
    }
}

TEST_F (EditorShell, TheHostLearnsTheParameterOfTheKnobUnderTheMouse)
{
    auto& e = openEditor();
    auto& w = mainWindow();
    const auto& parameters = processor().getParameters();

    for (auto* knob : std::initializer_list<juce::Slider*> { &w.inputGainSlider, &w.outputGainSlider, &w.decaySlider, &w.mixSlider,
                                                              &w.preDelaySlider, &w.lowpassSlider, &w.highpassSlider, &w.driveSlider })
    {
        const int index = e.getControlParameterIndex (*knob);
        // Stops the test before the lookup below, as -1 would give no parameter to dereference.
        ASSERT_GE (index, 0) << knob->getComponentID();
        EXPECT_EQ (parameters[index]->getName (100), knob->getComponentID());
    }
    EXPECT_EQ (parameters[e.getControlParameterIndex (w.mixSlider)]->getName (100), "Mix");
    // Pins the position in the processor's list: a parameter inserted ahead of this one fails
    // here, though the names above would still match.
    EXPECT_EQ (e.getControlParameterIndex (w.driveSlider), 10);

    for (auto* other : std::initializer_list<juce::Component*> { &w.bypassButton, &w.hifiSwitch, &w.presetBox, &w.irBox, &w.inputMeter, &w })
        EXPECT_EQ (e.getControlParameterIndex (*other), -1);
}
} // namespace
