// The main window's behaviour, on a real processor: the preset bar, the save and delete
// windows, the impulse-response selector and how the window follows the state tree.

#include "editor/EditorFixture.h"

#include "ResourceTable.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Fixture = EditorFixture;

/** Relative luminance of a colour (sRGB), as contrast ratios are defined on it. */
float relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const auto c = (float) channel / 255.0f;
        return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear (colour.getRed()) + 0.7152f * linear (colour.getGreen()) + 0.0722f * linear (colour.getBlue());
}

float contrastRatio (float luminanceA, float luminanceB)
{
    return (std::max (luminanceA, luminanceB) + 0.05f) / (std::min (luminanceA, luminanceB) + 0.05f);
}

TEST_F (Fixture, FirstOpeningOfAFreshInstanceSelectsTheDefaultResponseAndLoadsNoPreset)
{
    // A preset of the name the bar shows exists, but opening the window must not load it.
    writePreset (factoryFolder().getChildFile ("Init"), "INITIALIZE", 0.9f, 3);
    ASSERT_FALSE (processor().parameters.state.hasProperty (AudioPluginAudioProcessor::selected_ir));

    auto& w = open();
    EXPECT_EQ (w.irBox.getText(), "HR-12");
    EXPECT_EQ (selectedIr(), juce::var (23));
    EXPECT_EQ (loadedIr(), 23);
    EXPECT_EQ (w.presetBox.getText(), "INITIALIZE");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.33f);
}

TEST_F (Fixture, TheSelectorFollowsTheStoredResponse)
{
    struct Case
    {
        juce::var stored;
        int expectedIndex;
        const char* expectedText;
    };
    // Out of range loads nothing, and the selector shows the response that keeps playing.
    for (const auto& c : { Case { 5, 5, "Space Echo II" }, Case { 37, 37, "TR-2 (Mod Delay)" }, Case { 38, 37, "TR-2 (Mod Delay)" },
                           Case { -1, 37, "TR-2 (Mod Delay)" }, Case { "banana", 0, "202W" }, Case { 99, 0, "202W" } })
    {
        processor().parameters.state.setProperty (AudioPluginAudioProcessor::selected_ir, c.stored, nullptr);
        auto& w = open();
        EXPECT_EQ (w.irBox.getSelectedItemIndex(), c.expectedIndex) << c.stored.toString();
        EXPECT_EQ (w.irBox.getText(), c.expectedText);
        EXPECT_EQ (loadedIr(), c.expectedIndex) << c.stored.toString();
    }
}

TEST_F (Fixture, TheSelectorListsTheBankInGroups)
{
    auto& w = open();
    // The bank, then the way to bring a file of one's own.
    ASSERT_EQ (w.irBox.getNumItems(), 39);
    ASSERT_EQ (w.irList.size(), 38u);
    EXPECT_EQ (w.irBox.getItemText (38), juce::String::fromUTF8 ("LOAD FILE\u2026"));
    for (int i = 0; i < 38; ++i)
    {
        EXPECT_EQ (w.irList[(size_t) i].data, processor().impulseResponses[(size_t) i].data) << i;
        EXPECT_EQ (w.irBox.getItemText (i) + ".wav",
                   BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[w.irBox.getItemId (i)]));
    }

    // Each heading, then a separator, then the first response of its group.
    juce::StringArray layout;
    int item = 0;
    for (juce::PopupMenu::MenuItemIterator it (*w.irBox.getRootMenu()); it.next();)
    {
        const auto& entry = it.getItem();
        if (entry.customComponent != nullptr)
            layout.add ("[" + entry.customComponent->getName() + "]");
        else if (entry.isSeparator)
            layout.add ("-");
        else if (layout[layout.size() - 1] == "-")
            layout.add (juce::String (item++));
        else
            ++item;
    }
    EXPECT_EQ (layout.joinIntoString (" "), "[RIPPLE] - 0 [CASCADE] - 7 [SPLASH] - 17 [SPRINGY] - 22 [TORRENT] - 32 - 38");
}

TEST_F (Fixture, ImpulseResponseArrowsWrapAroundAndLoad)
{
    processor().parameters.state.setProperty (AudioPluginAudioProcessor::selected_ir, 37, nullptr);
    auto& w = open();

    w.irDownButton.triggerClick();
    pump();
    EXPECT_EQ (w.irBox.getText(), "202W");
    EXPECT_EQ (selectedIr(), juce::var (0));
    EXPECT_EQ (loadedIr(), 0);

    w.irUpButton.triggerClick();
    pump();
    EXPECT_EQ (w.irBox.getText(), "TR-2 (Mod Delay)");
    EXPECT_EQ (loadedIr(), 37);

    w.irUpButton.triggerClick();
    pump();
    EXPECT_EQ (loadedIr(), 36);
}

// What the first instance installs is what the bar offers: every shipped preset once, under its
// own name, with INITIALIZE first, and a preset a host restored is the entry selected.
TEST_F (Fixture, EveryShippedPresetIsListedOnceAndInitializeResetsTheSound)
{
    const auto installed = Utilities::PresetManager::installMissingFactoryPresets();
    ASSERT_TRUE (installed.failed.isEmpty()) << installed.failed.joinIntoString (", ");
    processor().presetManager.setCurrentPresetName ("Tank Room"); // as a host restore leaves it
    auto& w = open();
    EXPECT_EQ (w.presetBox.getText(), "Tank Room");

    juce::StringArray listed;
    for (int i = 0; i < w.presetBox.getNumItems(); ++i)
        listed.add (w.presetBox.getItemText (i));
    EXPECT_EQ (listed[0], "INITIALIZE");
    const auto shipped = juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR).findChildFiles (juce::File::findFiles, true, "*.preset");
    ASSERT_GE (shipped.size(), 19);
    for (const auto& file : shipped)
    {
        const auto name = file.getFileNameWithoutExtension();
        EXPECT_EQ (std::count (listed.begin(), listed.end(), name), 1) << name << " in " << listed.joinIntoString (", ");
    }
    EXPECT_EQ (listed.size(), shipped.size());

    setValue ("Mix", 0.9f);
    setValue ("Drive", 30.0f);
    w.presetBox.setSelectedItemIndex (0, juce::sendNotificationAsync);
    pump();
    EXPECT_FLOAT_EQ (value ("Mix"), 0.33f);
    EXPECT_FLOAT_EQ (value ("Drive"), 1.0f);
    EXPECT_EQ (w.irBox.getText(), "HR-12");
    EXPECT_EQ (loadedIr(), AudioPluginAudioProcessor::defaultImpulseResponse);
    EXPECT_EQ (processor().presetManager.getCurrentPresetName(), "INITIALIZE");
}

struct PresetBar : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        writePreset (factoryFolder(), "A", 0.1f, 1);
        writePreset (factoryFolder(), "B", 0.2f, 2);
        writePreset (userFolder(), "C", 0.3f, 3);
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }
};

TEST_F (PresetBar, ArrowsWalkTheListWrappingAroundAndLoadWhereTheyLand)
{
    // INITIALIZE exists only in a category folder: loadable, never listed.
    writePreset (factoryFolder().getChildFile ("Init"), "INITIALIZE", 0.9f, 9);
    processor().presetManager.setCurrentPresetName ("C");
    auto& w = open();
    ASSERT_EQ (w.presetBox.getNumItems(), 4);
    EXPECT_EQ (w.presetBox.getText(), "C");

    struct Step
    {
        juce::Button* arrow;
        const char* lands;
        float mix;
        int ir;
    };
    for (const auto& step : { Step { &w.presetRightButton, "INITIALIZE", 0.9f, 9 }, Step { &w.presetLeftButton, "C", 0.3f, 3 },
                              Step { &w.presetLeftButton, "B", 0.2f, 2 }, Step { &w.presetRightButton, "C", 0.3f, 3 } })
    {
        click (*step.arrow);
        EXPECT_EQ (w.presetBox.getText(), step.lands);
        EXPECT_FLOAT_EQ (value ("Mix"), step.mix) << step.lands;
        // The loaded tree moves the selector, which loads the preset's response.
        EXPECT_EQ (w.irBox.getSelectedItemIndex(), step.ir) << step.lands;
        EXPECT_EQ (loadedIr(), step.ir) << step.lands;
    }
}

TEST_F (PresetBar, PickingTheSelectedPresetAgainReloadsIt)
{
    auto& w = open();
    w.presetBox.setSelectedItemIndex (2, juce::sendNotificationAsync);
    pump();
    ASSERT_FLOAT_EQ (value ("Mix"), 0.2f);
    setValue ("Mix", 0.7f);

    // Choose the highlighted (already selected) entry in the real list.
    const int childrenBefore = w.getNumChildComponents();
    w.presetBox.showPopup();
    ASSERT_EQ (w.getNumChildComponents(), childrenBefore + 1);
    auto* list = w.getChildComponent (childrenBefore);
    list->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump (100);

    EXPECT_EQ (w.presetBox.getText(), "B");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.2f);
}

TEST_F (PresetBar, SavingAddsTheUserPresetSelectsItAndClosesTheWindow)
{
    setValue ("Mix", 0.42f);
    auto& w = open();
    click (w.saveButton);
    ASSERT_TRUE (w.saveWindow.isVisible());

    // An empty name writes nothing and keeps the window open.
    click (w.saveWindow.confirmButton);
    EXPECT_TRUE (w.saveWindow.isVisible());
    EXPECT_EQ (Utilities::PresetManager::getAllUserPresetNames(), juce::StringArray ("C"));

    w.saveWindow.nameEditor.setText ("WarmTank");
    keepPicture (w, "save-window.png");
    click (w.saveWindow.confirmButton);
    EXPECT_TRUE (userFolder().getChildFile ("WarmTank.preset").existsAsFile());
    EXPECT_EQ (w.presetBox.getText(), "WarmTank");
    EXPECT_EQ (w.presetBox.getSelectedItemIndex(), 4); // INITIALIZE, A, B, C, WarmTank
    EXPECT_TRUE (w.saveWindow.nameEditor.isEmpty());
    EXPECT_FALSE (w.saveWindow.isVisible());
    EXPECT_FLOAT_EQ (value ("Mix"), 0.42f);
    EXPECT_EQ (processor().presetManager.getCurrentPresetName(), "WarmTank");
}

TEST_F (PresetBar, ReturnInTheNameFieldSaves)
{
    auto& w = open();
    click (w.saveButton);
    w.saveWindow.nameEditor.setText ("Quick");
    w.saveWindow.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_TRUE (userFolder().getChildFile ("Quick.preset").existsAsFile());
    EXPECT_FALSE (w.saveWindow.isVisible());
}

TEST_F (PresetBar, ASaveThatFailsKeepsTheWindowOpenAndSaysSo)
{
    // Permission bits do not stop root: the user folder becomes a link to a procfs folder,
    // where the kernel refuses to create files for every user.
    ASSERT_TRUE (userFolder().deleteRecursively());
    ASSERT_TRUE (juce::File ("/proc/self/fdinfo").createSymbolicLink (userFolder(), false));
    if (userFolder().getChildFile ("probe").create().wasOk())
        GTEST_SKIP() << "no unwritable folder is available here";

    processor().presetManager.setCurrentPresetName ("A");
    auto& w = open();
    click (w.saveButton);
    w.saveWindow.nameEditor.setText ("Lost");
    click (w.saveWindow.confirmButton);

    EXPECT_TRUE (w.saveWindow.isVisible());
    keepPicture (w, "save-failed.png");
    EXPECT_EQ (w.saveWindow.nameEditor.getText(), "Lost");
    EXPECT_TRUE (w.saveWindow.getSaveFailure().contains (userFolder().getFullPathName())) << w.saveWindow.getSaveFailure();
    // The system's own reason is on the line too.
    const auto cause = processor().presetManager.getLastSaveError();
    EXPECT_TRUE (cause.isNotEmpty());
    EXPECT_TRUE (w.saveWindow.getSaveFailure().endsWith (" (" + cause + ").")) << w.saveWindow.getSaveFailure();
    EXPECT_EQ (w.presetBox.getText(), "A");
    EXPECT_EQ (w.presetBox.getNumItems(), 3);
    EXPECT_EQ (processor().presetManager.getCurrentPresetName(), "A");

    // The message belongs to that attempt: it is gone when the window opens again.
    click (w.saveWindow.cancelButton);
    click (w.saveButton);
    EXPECT_TRUE (w.saveWindow.getSaveFailure().isEmpty());
    userFolder().deleteFile();
}

// The field drops what a name cannot hold, so different typed names can meet one saved name;
// factory names are refused wherever the factory preset lives.
TEST_F (PresetBar, TheSaveWindowRefusesClashingOrUnusableNamesAndSaysWhy)
{
    writePreset (factoryFolder().getChildFile ("Guitar"), "Snare Splash", 0.5f, 4);
    setValue ("Mix", 0.42f);
    auto& w = open();
    const auto cBefore = userFolder().getChildFile ("C.preset").loadFileAsString();
    const auto longest = juce::String::repeatedString ("x", Utilities::PresetManager::maxNameBytes);

    struct Case
    {
        juce::String typed;
        const char* says;
    };
    for (const auto& c : { Case { "A", "\"A\" is a factory preset. Choose another name." },
                           Case { "b", "\"b\" is a factory preset. Choose another name." },
                           Case { "Snare Splash", "\"Snare Splash\" is a factory preset. Choose another name." },
                           Case { "Snare Splash!", "\"Snare Splash\" is a factory preset. Choose another name." },
                           Case { "", "Type a name: letters, digits, spaces, - or _." },
                           Case { "   ", "Type a name: letters, digits, spaces, - or _." },
                           Case { juce::String::fromUTF8 ("\xc3\xa9 \xc3\xbc"), "Type a name: letters, digits, spaces, - or _." },
                           Case { longest + "x", "A name can be at most 248 characters long." } })
    {
        SCOPED_TRACE (c.typed.toStdString());
        click (w.saveButton);
        w.saveWindow.nameEditor.clear();
        w.saveWindow.nameEditor.insertTextAtCaret (c.typed);
        click (w.saveWindow.confirmButton);
        EXPECT_TRUE (w.saveWindow.isVisible());
        EXPECT_EQ (w.saveWindow.getSaveFailure(), c.says);
        EXPECT_EQ (Utilities::PresetManager::getAllUserPresetNames(), juce::StringArray ("C"));
        if (c.typed == "Snare Splash!")
            keepPicture (w, "save-window-refused.png");
        click (w.saveWindow.cancelButton);
    }

    // Spaces at either end are dropped, and the longest name whose file fits is taken.
    for (const auto& [typed, saved] : { std::pair<juce::String, juce::String> { "  Warm Tank ", "Warm Tank" },
                                        std::pair<juce::String, juce::String> { longest, longest } })
    {
        click (w.saveButton);
        w.saveWindow.nameEditor.setText (typed);
        click (w.saveWindow.confirmButton);
        EXPECT_FALSE (w.saveWindow.isVisible()) << w.saveWindow.getSaveFailure();
        EXPECT_TRUE (userFolder().getChildFile (saved + ".preset").existsAsFile());
        EXPECT_EQ (w.presetBox.getText(), saved);
    }
    EXPECT_EQ (userFolder().getChildFile ("C.preset").loadFileAsString(), cBefore);
}

TEST_F (PresetBar, SavingOverAUserPresetAsksFirstAndASecondSaveReplacesIt)
{
    setValue ("Mix", 0.42f);
    auto& w = open();
    const auto file = userFolder().getChildFile ("C.preset");
    const auto before = file.loadFileAsString();
    click (w.saveButton);

    // "C!" comes out of the field as "C": same name, same question.
    w.saveWindow.nameEditor.insertTextAtCaret ("C!");
    click (w.saveWindow.confirmButton);
    EXPECT_TRUE (w.saveWindow.isVisible());
    EXPECT_EQ (w.saveWindow.getSaveFailure(), "A preset named \"C\" exists. Save again to replace it.");
    EXPECT_EQ (file.loadFileAsString(), before);
    keepPicture (w, "save-window-replace.png");

    // Changing the name, or closing the window, takes the offer back.
    w.saveWindow.nameEditor.setText ("Cc");
    pump();
    EXPECT_TRUE (w.saveWindow.getSaveFailure().isEmpty());
    w.saveWindow.nameEditor.setText ("C ");
    click (w.saveWindow.confirmButton);
    EXPECT_TRUE (w.saveWindow.getSaveFailure().startsWith ("A preset named"));
    click (w.saveWindow.cancelButton);
    click (w.saveButton);
    w.saveWindow.nameEditor.setText ("C");
    click (w.saveWindow.confirmButton);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (w.saveWindow.isVisible());

    // Saving again with the question standing replaces the preset.
    click (w.saveWindow.confirmButton);
    EXPECT_FALSE (w.saveWindow.isVisible());
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_EQ (w.presetBox.getText(), "C");
    EXPECT_EQ (w.presetBox.getNumItems(), 4);
    setValue ("Mix", 0.1f);
    processor().presetManager.loadPreset ("C");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.42f);
}

TEST_F (PresetBar, ASaveAfterTheUserFolderWasRemovedMakesItAgain)
{
    auto& w = open();
    ASSERT_TRUE (userFolder().deleteRecursively());
    click (w.saveButton);
    w.saveWindow.nameEditor.setText ("Again");
    click (w.saveWindow.confirmButton);
    EXPECT_FALSE (w.saveWindow.isVisible()) << w.saveWindow.getSaveFailure();
    EXPECT_TRUE (userFolder().getChildFile ("Again.preset").existsAsFile());
}

// Saved before factory names were refused: a user preset sharing a top-level factory name is
// listed under the user heading and must be deletable from there, never the factory one.
TEST_F (PresetBar, AUserPresetSharingAFactoryNameCanBeDeletedFromTheUserEntry)
{
    writePreset (userFolder(), "A", 0.6f, 6);
    auto& w = open();
    ASSERT_EQ (w.presetBox.getNumItems(), 5); // INITIALIZE, A, B, A, C

    w.presetBox.setSelectedItemIndex (1, juce::sendNotificationAsync); // factory A
    pump();
    click (w.deleteButton);
    EXPECT_FALSE (w.deleteWindow.isVisible());

    w.presetBox.setSelectedItemIndex (3, juce::sendNotificationAsync); // user A
    pump();
    ASSERT_EQ (w.presetBox.getText(), "A");
    click (w.deleteButton);
    ASSERT_TRUE (w.deleteWindow.isVisible());
    EXPECT_EQ (w.deleteWindow.nameLabel.getText(), "A");
    click (w.deleteWindow.confirmButton);
    EXPECT_FALSE (userFolder().getChildFile ("A.preset").exists());
    EXPECT_TRUE (factoryFolder().getChildFile ("A.preset").existsAsFile());
    EXPECT_EQ (w.presetBox.getNumItems(), 4);
}

TEST_F (PresetBar, OnlyAUserPresetCanBeDeletedAndOnlyAfterConfirming)
{
    setValue ("Mix", 0.55f);
    processor().presetManager.setCurrentPresetName ("A");
    auto& w = open();
    click (w.deleteButton);
    EXPECT_FALSE (w.deleteWindow.isVisible());
    EXPECT_TRUE (factoryFolder().getChildFile ("A.preset").existsAsFile());

    processor().presetManager.setCurrentPresetName ("C");
    click (w.deleteButton);
    ASSERT_TRUE (w.deleteWindow.isVisible());
    EXPECT_EQ (w.deleteWindow.nameLabel.getText(), "C");
    keepPicture (w, "delete-window.png");

    click (w.deleteWindow.cancelButton);
    EXPECT_FALSE (w.deleteWindow.isVisible());
    EXPECT_TRUE (userFolder().getChildFile ("C.preset").existsAsFile());

    click (w.deleteButton);
    click (w.deleteWindow.confirmButton);
    EXPECT_FALSE (userFolder().getChildFile ("C.preset").exists());
    EXPECT_FALSE (w.deleteWindow.isVisible());
    EXPECT_EQ (w.presetBox.getSelectedItemIndex(), -1);
    EXPECT_EQ (w.presetBox.getTextWhenNothingSelected(), "NO PRESET SELECTED");
    EXPECT_EQ (w.presetBox.getNumItems(), 3);

    // The message is as dark as a preset's name would be, not a faded hint on the silver box:
    // its strokes (where the box looks different without it) against the box behind them.
    const auto paintBox = [&w]
    {
        juce::Image box (juce::Image::ARGB, w.presetBox.getWidth(), w.presetBox.getHeight(), true);
        juce::Graphics g (box);
        w.presetBox.paintEntireComponent (g, false);
        return box;
    };
    paintBox(); // asks for the box's picture
    waitForPictures();
    const auto withMessage = paintBox();
    w.presetBox.setTextWhenNothingSelected ({});
    const auto without = paintBox();
    w.presetBox.setTextWhenNothingSelected ("NO PRESET SELECTED");

    std::vector<std::pair<float, float>> strokes; // luminance with the message, and behind it
    for (int y = 0; y < withMessage.getHeight(); ++y)
        for (int x = 0; x < withMessage.getWidth(); ++x)
            if (withMessage.getPixelAt (x, y) != without.getPixelAt (x, y))
                strokes.emplace_back (relativeLuminance (withMessage.getPixelAt (x, y)), relativeLuminance (without.getPixelAt (x, y)));
    ASSERT_GT (strokes.size(), 100u);
    std::sort (strokes.begin(), strokes.end());
    const auto core = strokes[strokes.size() / 10]; // the darker strokes, past anti-aliased edges
    EXPECT_GE (contrastRatio (core.first, core.second), 4.5f);
    EXPECT_FLOAT_EQ (value ("Mix"), 0.55f);
}

// A host that chooses one of the plug-in's presets (an LV2 preset: a state carrying its name)
// while the window is open moves the preset bar to it; a name the list lacks shows INITIALIZE.
TEST_F (PresetBar, ThePresetBarFollowsAPresetTheHostRestores)
{
    auto& w = open();
    ASSERT_EQ (w.presetBox.getText(), "INITIALIZE");

    for (const auto& [name, shown] : { std::pair { "B", "B" }, std::pair { "C", "C" }, std::pair { "Elsewhere", "INITIALIZE" } })
    {
        auto tree = processor().parameters.copyState();
        tree.setProperty (Utilities::PresetManager::presetNameIdentifier, name, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        processor().setStateInformation (block.getData(), (int) block.getSize());
        pump();
        EXPECT_EQ (w.presetBox.getText(), shown) << name;
    }

    // Nothing was loaded by the bar itself: the restored values stand.
    EXPECT_FLOAT_EQ (value ("Mix"), 0.33f);
}

TEST_F (PresetBar, EscapeClosesTheSaveAndDeleteWindowsWithoutActing)
{
    processor().presetManager.setCurrentPresetName ("C");
    auto& w = open();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // In the name field (where the window puts the focus) and anywhere else in the window.
    for (auto* target : std::initializer_list<juce::Component*> { &w.saveWindow.nameEditor, &w.saveWindow })
    {
        click (w.saveButton);
        ASSERT_TRUE (w.saveWindow.isVisible());
        w.saveWindow.nameEditor.setText ("Escaped");
        EXPECT_TRUE (target->keyPressed (escape));
        pump();
        EXPECT_FALSE (w.saveWindow.isVisible());
        EXPECT_FALSE (userFolder().getChildFile ("Escaped.preset").exists());
    }

    click (w.deleteButton);
    ASSERT_TRUE (w.deleteWindow.isVisible());
    EXPECT_TRUE (w.deleteWindow.getWantsKeyboardFocus());
    EXPECT_FALSE (w.deleteWindow.keyPressed (juce::KeyPress ('d')));
    EXPECT_TRUE (w.deleteWindow.isVisible());
    EXPECT_TRUE (w.deleteWindow.keyPressed (escape));
    pump();
    EXPECT_FALSE (w.deleteWindow.isVisible());
    EXPECT_TRUE (userFolder().getChildFile ("C.preset").existsAsFile());
    EXPECT_EQ (processor().presetManager.getCurrentPresetName(), "C");
    EXPECT_EQ (w.presetBox.getText(), "C");
}

TEST_F (Fixture, AClickOutsideThePanelClosesAWindow)
{
    auto& w = open();
    struct Case
    {
        juce::Point<float> at;
        bool staysOpen;
    };
    // The click area spans x 401 to 1423 and y 195 to 822.
    for (const auto& c : { Case { { 10, 10 }, false }, Case { { 913, 300 }, true }, Case { { 401, 195 }, true },
                           Case { { 1423, 822 }, true }, Case { { 1424, 300 }, false }, Case { { 913, 823 }, false } })
    {
        for (auto* panel : std::initializer_list<juce::Component*> { &w.saveWindow, &w.deleteWindow })
        {
            panel->setVisible (true);
            const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            panel->mouseDown (juce::MouseEvent (mouse, c.at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, panel, panel, now, c.at, now, 1, false));
            EXPECT_EQ (panel->isVisible(), c.staysOpen) << c.at.toString();
            panel->setVisible (false);
        }
    }
}

TEST_F (Fixture, TheNameFieldDropsWhatANameCannotHold)
{
    auto& w = open();
    auto& field = w.saveWindow.nameEditor;
    field.insertTextAtCaret ("Warm/Tank: v1.2 \\ok*?_-9");
    EXPECT_EQ (field.getText(), "WarmTank v12 ok_-9");

    field.clear();
    const juce::String longName = juce::String::repeatedString ("Ab", 300);
    field.insertTextAtCaret (longName);
    EXPECT_EQ (field.getText(), longName);
}

TEST_F (Fixture, AHostRestoreWhileTheWindowIsOpenMovesTheSelector)
{
    processor().presetManager.setCurrentPresetName ("Kept");
    auto& w = open();
    const auto presetText = w.presetBox.getText();

    auto stateWith = [this] (std::optional<int> ir)
    {
        auto tree = processor().parameters.copyState();
        tree.removeProperty (AudioPluginAudioProcessor::selected_ir, nullptr);
        if (ir)
            tree.setProperty (AudioPluginAudioProcessor::selected_ir, *ir, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        return block;
    };

    const auto nine = stateWith (9);
    processor().setStateInformation (nine.getData(), (int) nine.getSize());
    pump();
    EXPECT_EQ (w.irBox.getSelectedItemIndex(), 9);
    EXPECT_EQ (selectedIr(), juce::var (9));
    EXPECT_EQ (loadedIr(), 9);
    EXPECT_EQ (w.presetBox.getText(), presetText);

    // Some hosts restore from another thread: the selector follows on the message thread.
    const auto fourteen = stateWith (14);
    std::thread restorer ([&] { processor().setStateInformation (fourteen.getData(), (int) fourteen.getSize()); });
    restorer.join();
    pump();
    EXPECT_EQ (w.irBox.getSelectedItemIndex(), 14);
    EXPECT_EQ (loadedIr(), 14);

    // A tree without the property keeps the response that plays, as it does with the window
    // closed; so does a preset without one.
    const auto none = stateWith (std::nullopt);
    processor().setStateInformation (none.getData(), (int) none.getSize());
    pump();
    EXPECT_EQ (w.irBox.getSelectedItemIndex(), 14);
    EXPECT_EQ (selectedIr(), juce::var (14));
    EXPECT_EQ (loadedIr(), 14);

    auto unnamed = processor().parameters.copyState();
    unnamed.removeProperty (AudioPluginAudioProcessor::selected_ir, nullptr);
    ASSERT_TRUE (userFolder().getChildFile ("No Response.preset").replaceWithText (unnamed.createXml()->toString()));
    processor().presetManager.loadPreset ("No Response");
    pump();
    EXPECT_EQ (w.irBox.getSelectedItemIndex(), 14);
    EXPECT_EQ (loadedIr(), 14);
}

// With the window closed the same state keeps the same response, so the sound never depends on
// whether the window is open.
TEST_F (Fixture, AStateWithoutAResponseKeepsThePlayingOneWithTheWindowClosed)
{
    processor().parameters.state.setProperty (AudioPluginAudioProcessor::selected_ir, 7, nullptr);
    processor().load_ir2 (processor().impulseResponses[7]);
    auto tree = processor().parameters.copyState();
    tree.removeProperty (AudioPluginAudioProcessor::selected_ir, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    processor().setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (selectedIr(), juce::var (7));
    EXPECT_EQ (loadedIr(), 7);

    // The window opened afterwards shows it.
    auto& w = open();
    EXPECT_EQ (w.irBox.getSelectedItemIndex(), 7);
    EXPECT_EQ (loadedIr(), 7);
}

TEST_F (Fixture, ARestoreFromAnotherThreadAfterTheWindowClosedTouchesNothing)
{
    open();
    auto tree = processor().parameters.copyState();
    tree.setProperty (AudioPluginAudioProcessor::selected_ir, 4, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);

    std::thread restorer ([&] { processor().setStateInformation (block.getData(), (int) block.getSize()); });
    restorer.join();
    window.reset(); // closed before the message loop delivers the selector update
    pump();
    EXPECT_EQ (loadedIr(), 4);
}

TEST_F (Fixture, TheLogoTogglesTheVersionLabel)
{
    auto& w = open();
    EXPECT_EQ (w.getComponentAt (900, 920), &w.versionToggle);
    EXPECT_EQ (w.versionLabel.getText(), "v1.0.0");
    EXPECT_FALSE (w.versionLabel.isVisible());
    w.versionToggle.triggerClick();
    pump();
    EXPECT_TRUE (w.versionLabel.isVisible());

    // Clear of the logo, whole, and dark on the light panel.
    EXPECT_FALSE (w.versionLabel.getBounds().intersects (design::main::logo));
    const auto font = w.versionLabel.getFont();
    EXPECT_LE (font.getStringWidthFloat (w.versionLabel.getText()), (float) w.versionLabel.getWidth());
    EXPECT_LE (font.getHeight(), (float) w.versionLabel.getHeight());
    const auto panel = w.background.fullSizeFrame (0).getClippedImage (w.versionLabel.getBounds());
    float lightest = 1.0f;
    for (int y = 0; y < panel.getHeight(); y += 4)
        for (int x = 0; x < panel.getWidth(); x += 4)
            lightest = std::min (lightest, relativeLuminance (panel.getPixelAt (x, y)));
    EXPECT_GE (contrastRatio (relativeLuminance (w.versionLabel.findColour (juce::Label::textColourId)), lightest), 4.5f);
    keepPicture (w, "version-label.png");

    w.versionToggle.triggerClick();
    pump();
    EXPECT_FALSE (w.versionLabel.isVisible());
}

// The printed logo is clickable edge to edge, not only where the toggle happens to be probed.
TEST_F (Fixture, TheWholeLogoReachesTheVersionToggle)
{
    auto& w = open();
    const auto& logo = design::main::logo;
    for (const auto point : { logo.getTopLeft(), logo.getTopRight().translated (-1, 0), logo.getBottomLeft().translated (0, -1),
                              logo.getBottomRight().translated (-1, -1), logo.getCentre() })
        EXPECT_EQ (w.getComponentAt (point), &w.versionToggle) << point.toString();
}

TEST_F (Fixture, ControlsAreAttachedToTheirParametersAndShareStrips)
{
    auto& w = open();
    w.mixSlider.setValue (0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("Mix"), 0.8f);
    setValue ("Decay", 0.25f);
    EXPECT_DOUBLE_EQ (w.decaySlider.getValue(), 0.25);
    w.hifiSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value ("HiFi"), 1.0f);
    EXPECT_EQ (w.mixSlider.getTextFromValue (0.5), "50%");

    EXPECT_EQ (&w.decaySlider.getLookAndFeel(), &w.lowpassSlider.getLookAndFeel());
    EXPECT_NE (&w.decaySlider.getLookAndFeel(), &w.preDelaySlider.getLookAndFeel());
    EXPECT_EQ (w.mixSlider.getComponentID(), "Mix");
    EXPECT_EQ (w.presetBox.getTitle(), "Preset");
    EXPECT_EQ (w.irBox.getTitle(), "Impulse response");
}
} // namespace

/* A file dropped on the window plays and takes the display (as a 39th entry of the list); a
   file that is refused changes nothing and the display says why in one line. */
TEST_F (Fixture, ADroppedFilePlaysAndARefusedOneSaysWhy)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("driftcoil-drop-test");
    folder.createDirectory();
    const auto good = folder.getChildFile ("My Plate Reverb With A Long Name.wav");
    {
        juce::AudioBuffer<float> response (2, 9600);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < response.getNumSamples(); ++n)
                response.setSample (ch, n, 0.3f * std::sin ((float) n * 0.37f + (float) ch) * std::exp (-(float) n / 2000.0f));
        good.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (good.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    const auto text = folder.getChildFile ("readme.wav");
    text.replaceWithText ("not audio");

    auto& w = open();
    const auto waitFor = [&] (const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && ! done(); ++i)
            pump (20);
    };

    ASSERT_TRUE (w.isInterestedInFileDrag ({ good.getFullPathName() }));
    w.filesDropped ({ good.getFullPathName() }, 10, 10);
    waitFor ([&] { return processor().responseFilePlays(); });
    ASSERT_TRUE (processor().responseFilePlays()) << w.fileMessage.getText();
    EXPECT_EQ (w.irBox.getText(), good.getFileNameWithoutExtension());
    EXPECT_EQ (w.irBox.getNumItems(), 40); // the bank, the file, LOAD FILE…
    keepPicture (w, "response-file.png");

    w.filesDropped ({ text.getFullPathName() }, 10, 10);
    waitFor ([&] { return w.fileMessage.getText().contains ("not an audio file"); });
    EXPECT_TRUE (w.fileMessage.isVisible());
    EXPECT_EQ (w.fileMessage.getText(), "readme.wav: not an audio file (WAV, AIFF or FLAC)");
    EXPECT_TRUE (processor().responseFilePlays()) << "the playing response keeps playing";
    EXPECT_EQ (w.irBox.getText(), good.getFileNameWithoutExtension());
    keepPicture (w, "response-file-refused.png");

    // The arrows step from the file to the bank and back; the list's file entry plays it again.
    w.irDownButton.triggerClick();
    pump();
    EXPECT_FALSE (processor().responseFilePlays());
    EXPECT_EQ (w.irBox.getText(), "202W");
    w.irUpButton.triggerClick();
    pump();
    EXPECT_TRUE (processor().responseFilePlays());
    folder.deleteRecursively();
}
