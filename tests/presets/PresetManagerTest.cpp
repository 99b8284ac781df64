#include "PluginProcessor.h"
#include "PresetManager.h"
#include "support/ScopedTemporaryHome.h"
#include "state/SafeXml.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Utilities::PresetManager;

const juce::StringArray parameterIds { "Bypass", "Input Gain", "Output Gain", "Decay", "Mix", "Pre Delay",
                                       "Lowpass", "Highpass", "Modulate", "HiFi", "Drive" };
constexpr int impulseResponseCount = 38;


/** Writes the XDG user-dirs file that JUCE reads for the documents folder. */
void writeUserDirs (const juce::File& home, const juce::String& text)
{
    const auto config = home.getChildFile (".config");
    ASSERT_TRUE (config.createDirectory());
    ASSERT_TRUE (config.getChildFile ("user-dirs.dirs").replaceWithText (text));
}

class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Never let a test touch the real user's preset folders.
        ASSERT_TRUE (PresetManager::userPresetDirectory().isAChildOf (home.folder));
        ASSERT_TRUE (PresetManager::factoryPresetDirectory().isAChildOf (home.folder));
        processor = std::make_unique<AudioPluginAudioProcessor>();
    }

    PresetManager& presets() { return processor->presetManager; }
    juce::ValueTree& state() { return processor->parameters.state; }

    float value (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

    void setValue (const juce::String& id, float newValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (newValue));
    }

    int selectedIr() { return state().getProperty (AudioPluginAudioProcessor::selected_ir, -1); }
    void selectIr (int index) { state().setProperty (AudioPluginAudioProcessor::selected_ir, index, nullptr); }

    /** Writes a preset holding the live state with the given "Mix" and impulse response. */
    void writePreset (const juce::File& file, float mix, int ir = 5)
    {
        auto tree = processor->parameters.copyState();
        tree.getChildWithProperty ("id", "Mix").setProperty ("value", mix, nullptr);
        tree.setProperty (AudioPluginAudioProcessor::selected_ir, ir, nullptr);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (tree.createXml()->writeTo (file));
    }

    static juce::File userFile (const juce::String& name)
    {
        return PresetManager::userPresetDirectory().getChildFile (name + ".preset");
    }

    static juce::File factoryFile (const juce::String& relativePath)
    {
        return PresetManager::factoryPresetDirectory().getChildFile (relativePath + ".preset");
    }

    ScopedTemporaryHome home;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
};

TEST_F (PresetManagerTest, FoldersLiveInTheUsersDocumentsFolderAndOnlyTheUserFolderIsCreated)
{
    const auto base = home.folder.getChildFile ("Documents/Orvane Audio/Driftcoil");
    EXPECT_EQ (PresetManager::userPresetDirectory(), base.getChildFile ("User Presets"));
    EXPECT_EQ (PresetManager::factoryPresetDirectory(), base.getChildFile ("Factory Presets"));
    EXPECT_TRUE (PresetManager::userPresetDirectory().isDirectory());
    EXPECT_FALSE (PresetManager::factoryPresetDirectory().exists());

    // A documents folder set in the XDG user-dirs file is followed once it exists.
    const auto papers = home.folder.getChildFile ("My Papers");
    writeUserDirs (home.folder, "XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n");
    EXPECT_TRUE (PresetManager::userPresetDirectory().isAChildOf (base));
    ASSERT_TRUE (papers.createDirectory());
    EXPECT_EQ (PresetManager::userPresetDirectory(), papers.getChildFile ("Orvane Audio/Driftcoil/User Presets"));
}

TEST_F (PresetManagerTest, ListsPresetFilesDirectlyInEachFolderInNaturalOrder)
{
    EXPECT_TRUE (PresetManager::getAllUserPresetNames().isEmpty());
    EXPECT_TRUE (PresetManager::getAllFactoryPresetNames().isEmpty()); // no factory folder at all
    EXPECT_FALSE (PresetManager::isFactoryPresetFile ("Anything"));

    for (auto name : { "b", "a10", "a2" })
        writePreset (userFile (name), 0.5f);
    ASSERT_TRUE (PresetManager::userPresetDirectory().getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (PresetManager::userPresetDirectory().getChildFile ("folder.preset").createDirectory());
    writePreset (userFile ("sub/deep"), 0.5f);

    writePreset (factoryFile ("Top"), 0.5f);
    writePreset (factoryFile ("Category/Inside"), 0.5f);
    ASSERT_TRUE (PresetManager::factoryPresetDirectory().getChildFile ("X.txt").replaceWithText ("x"));

    EXPECT_EQ (PresetManager::getAllUserPresetNames(), juce::StringArray ({ "a2", "a10", "b" }));
    EXPECT_EQ (PresetManager::getAllFactoryPresetNames(), juce::StringArray ({ "Top" }));
    EXPECT_TRUE (PresetManager::isFactoryPresetFile ("X"));
    EXPECT_TRUE (PresetManager::isFactoryPresetFile ("Top"));
    EXPECT_FALSE (PresetManager::isFactoryPresetFile ("Inside"));
    EXPECT_FALSE (PresetManager::isFactoryPresetFile ("x")); // names are case-sensitive
}

TEST_F (PresetManagerTest, LoadPrefersCategoryFoldersThenTheUserFolderThenTheFactoryFolder)
{
    writePreset (factoryFile ("Category/Shadow"), 0.9f, 30);
    writePreset (userFile ("Shadow"), 0.6f, 20);
    writePreset (factoryFile ("Shadow"), 0.2f, 10);

    // The user preset and the top-level factory preset are both offered, one under each heading.
    EXPECT_EQ (PresetManager::getAllUserPresetNames(), juce::StringArray ({ "Shadow" }));
    EXPECT_EQ (PresetManager::getAllFactoryPresetNames(), juce::StringArray ({ "Shadow" }));

    for (const auto& [expectedMix, expectedIr, shadowingFile] :
         { std::tuple { 0.9f, 30, factoryFile ("Category/Shadow") },
           std::tuple { 0.6f, 20, userFile ("Shadow") },
           std::tuple { 0.2f, 10, juce::File() } })
    {
        setValue ("Mix", 0.33f);
        presets().loadPreset ("Shadow");
        EXPECT_FLOAT_EQ (value ("Mix"), expectedMix);
        EXPECT_EQ (selectedIr(), expectedIr);
        EXPECT_EQ (presets().getCurrentPresetName(), "Shadow");
        EXPECT_EQ (state().getType().toString(), "op");
        shadowingFile.deleteFile();
    }
}

TEST_F (PresetManagerTest, CategoryOnlyPresetLoadsButIsNeitherListedNorFactoryNorDeletable)
{
    const auto hidden = factoryFile ("Guitar/Hidden");
    writePreset (hidden, 0.7f, 12);

    presets().loadPreset ("Hidden");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.7f);
    EXPECT_EQ (selectedIr(), 12);
    EXPECT_EQ (presets().getCurrentPresetName(), "Hidden");
    EXPECT_FALSE (PresetManager::getAllFactoryPresetNames().contains ("Hidden"));
    EXPECT_FALSE (PresetManager::isFactoryPresetFile ("Hidden"));

    presets().deletePreset ("Hidden");
    EXPECT_TRUE (hidden.existsAsFile());
    EXPECT_EQ (presets().getCurrentPresetName(), "");
}

TEST_F (PresetManagerTest, SavingTheSameNameTwiceKeepsOneFileWithTheSecondState)
{
    setValue ("Mix", 0.2f);
    selectIr (7);
    EXPECT_TRUE (presets().savePreset ("Mine"));
    setValue ("Mix", 0.8f);
    selectIr (9);
    EXPECT_TRUE (presets().savePreset ("Mine"));
    EXPECT_EQ (presets().getCurrentPresetName(), "Mine");

    const auto written = PresetManager::userPresetDirectory().findChildFiles (juce::File::findFilesAndDirectories, true);
    ASSERT_EQ (written.size(), 1);
    EXPECT_EQ (written[0], userFile ("Mine"));
    EXPECT_TRUE (written[0].loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    setValue ("Mix", 0.5f);
    selectIr (1);
    presets().setCurrentPresetName ("Other");
    presets().loadPreset ("Mine");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.8f);
    EXPECT_EQ (selectedIr(), 9);
    EXPECT_EQ (presets().getCurrentPresetName(), "Mine");
}

// A user preset of a factory preset's name would load the factory one (or hide it), and names
// that look alike in the list would be told apart by nobody.
TEST_F (PresetManagerTest, SaveRefusesNamesThatClashOrCannotBeFilesAndTakesTheLongestThatFit)
{
    writePreset (factoryFile ("Dark Room"), 0.5f);
    writePreset (factoryFile ("Guitar/Snare Splash"), 0.5f);
    const auto longest = juce::String::repeatedString ("n", PresetManager::maxNameBytes);
    ASSERT_EQ (PresetManager::maxNameBytes + 7, 255);

    using Problem = PresetManager::NameProblem;
    struct Case
    {
        juce::String name;
        Problem problem;
    };
    for (const auto& c : { Case { "Dark Room", Problem::factoryName }, Case { "dark ROOM", Problem::factoryName },
                           Case { "Snare Splash", Problem::factoryName }, Case { "", Problem::blank },
                           Case { "   ", Problem::blank }, Case { "Plate ", Problem::untrimmed },
                           Case { " Plate", Problem::untrimmed }, Case { longest + "n", Problem::tooLong },
                           Case { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 125), Problem::tooLong },
                           Case { "a/b", Problem::leadsElsewhere }, Case { "Guitar", Problem::none },
                           Case { "Dark Room 2", Problem::none }, Case { longest, Problem::none } })
    {
        SCOPED_TRACE (c.name.quoted().toStdString());
        EXPECT_EQ (PresetManager::checkUserPresetName (c.name), c.problem);

        presets().setCurrentPresetName ("Before");
        const bool saved = presets().savePreset (c.name);
        EXPECT_EQ (saved, c.problem == Problem::none);
        EXPECT_EQ (presets().getCurrentPresetName(), saved ? c.name : juce::String ("Before"));
        EXPECT_EQ (PresetManager::userPresetExists (c.name), saved);
    }
    // Only the accepted names were written, and no temporary file was left beside them.
    EXPECT_EQ (PresetManager::getAllUserPresetNames(), juce::StringArray (juce::Array<juce::String> { "Dark Room 2", "Guitar", longest }));
    EXPECT_EQ (PresetManager::userPresetDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
    EXPECT_EQ (PresetManager::userPresetDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);

    presets().loadPreset (longest);
    EXPECT_EQ (presets().getCurrentPresetName(), longest);
}

TEST_F (PresetManagerTest, SaveMakesTheUserFolderAgainIfItWasRemoved)
{
    ASSERT_TRUE (PresetManager::userPresetDirectory().getParentDirectory().deleteRecursively());
    setValue ("Mix", 0.7f);
    EXPECT_TRUE (presets().savePreset ("Back"));
    EXPECT_TRUE (presets().getLastSaveError().isEmpty());
    setValue ("Mix", 0.2f);
    presets().loadPreset ("Back");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.7f);
}

TEST_F (PresetManagerTest, AWriteThatFailsSaysWhyAndLeavesNothingBehind)
{
    // A folder stands where the preset file would go: the final step (the rename) fails.
    ASSERT_TRUE (userFile ("Blocked").createDirectory());
    presets().setCurrentPresetName ("Before");
    EXPECT_FALSE (presets().savePreset ("Blocked"));
    EXPECT_EQ (presets().getLastSaveError(), juce::String (std::strerror (EISDIR)));
    EXPECT_EQ (presets().getCurrentPresetName(), "Before");
    EXPECT_TRUE (userFile ("Blocked").isDirectory());
    EXPECT_EQ (PresetManager::userPresetDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // The next save that works clears the reason.
    EXPECT_TRUE (presets().savePreset ("Open"));
    EXPECT_TRUE (presets().getLastSaveError().isEmpty());
}

TEST_F (PresetManagerTest, LoadWithoutAMatchingFileChangesNothingAndTheEmptyNameMeansTheBareExtension)
{
    setValue ("Mix", 0.6f);
    selectIr (4);
    presets().setCurrentPresetName ("Before");

    for (auto name : { "Nowhere", "" })
    {
        presets().loadPreset (name);
        EXPECT_FLOAT_EQ (value ("Mix"), 0.6f);
        EXPECT_EQ (selectedIr(), 4);
        EXPECT_EQ (presets().getCurrentPresetName(), "Before");
    }

    writePreset (PresetManager::userPresetDirectory().getChildFile (".preset"), 0.4f);
    presets().loadPreset ("");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.4f);
    EXPECT_EQ (presets().getCurrentPresetName(), "");
}

TEST_F (PresetManagerTest, DeleteRemovesOnlyTheUserFileAndAlwaysClearsTheName)
{
    writePreset (userFile ("Gone"), 0.5f);
    writePreset (factoryFile ("Gone"), 0.5f);

    presets().setCurrentPresetName ("Gone");
    presets().deletePreset ("Gone");
    EXPECT_FALSE (userFile ("Gone").exists());
    EXPECT_TRUE (factoryFile ("Gone").existsAsFile());
    EXPECT_EQ (presets().getCurrentPresetName(), "");

    presets().setCurrentPresetName ("Ghost");
    presets().deletePreset ("Ghost");
    EXPECT_EQ (presets().getCurrentPresetName(), "");
    EXPECT_TRUE (factoryFile ("Gone").existsAsFile());
}

TEST_F (PresetManagerTest, NamesLeadingOutsideThePresetFoldersAreRefusedByEveryOperation)
{
    const auto base = PresetManager::userPresetDirectory().getParentDirectory();
    const auto outside = home.folder.getChildFile ("Escape.preset");

    // Files each name below would reach if it were taken as a path.
    const juce::Array<juce::File> targets { base.getChildFile ("Escape.preset"),
                                            PresetManager::userPresetDirectory().getChildFile ("Sub/Escape.preset"),
                                            outside };
    for (const auto& target : targets)
        writePreset (target, 0.9f);

    std::map<juce::String, juce::String> contentBefore;
    for (const auto& target : targets)
        contentBefore[target.getFullPathName()] = target.loadFileAsString();

    setValue ("Mix", 0.3f);
    const juce::StringArray names { "../Escape", "Sub/Escape", "Sub/../../Escape",
                                    outside.getFullPathName().dropLastCharacters (7) };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        presets().setCurrentPresetName ("Kept");

        presets().loadPreset (name);
        EXPECT_FLOAT_EQ (value ("Mix"), 0.3f);
        EXPECT_EQ (presets().getCurrentPresetName(), "Kept");

        EXPECT_FALSE (presets().savePreset (name));
        EXPECT_EQ (presets().getCurrentPresetName(), "Kept");

        presets().deletePreset (name);
        EXPECT_EQ (presets().getCurrentPresetName(), "");

        for (const auto& target : targets)
            EXPECT_EQ (target.loadFileAsString(), contentBefore[target.getFullPathName()]) << target.getFullPathName();
    }
    EXPECT_TRUE (PresetManager::getAllUserPresetNames().isEmpty());
}

TEST_F (PresetManagerTest, SaveIntoAnUnwritableUserFolderReportsFailureAndChangesNothing)
{
    // Permission bits do not stop root, so the user folder becomes a link to a procfs folder:
    // it exists and lists like any folder, but the kernel refuses to create files in it for
    // every user.
    const auto userFolder = PresetManager::userPresetDirectory();
    ASSERT_TRUE (userFolder.deleteRecursively());
    ASSERT_TRUE (juce::File ("/proc/self/fdinfo").createSymbolicLink (userFolder, false));
    if (userFolder.getChildFile ("probe").create().wasOk())
        GTEST_SKIP() << "files can be created under /proc/self/fdinfo here, so no unwritable folder is available";

    setValue ("Mix", 0.6f);
    selectIr (4);
    presets().setCurrentPresetName ("Before");
    const auto baseEntries = userFolder.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true);

    EXPECT_FALSE (presets().savePreset ("Lost"));
    EXPECT_FALSE (presets().getLastSaveError().isEmpty());
    EXPECT_EQ (presets().getCurrentPresetName(), "Before");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.6f);
    EXPECT_EQ (selectedIr(), 4);
    EXPECT_FALSE (userFile ("Lost").exists());
    EXPECT_TRUE (PresetManager::getAllUserPresetNames().isEmpty());
    EXPECT_EQ (userFolder.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true), baseEntries);

    userFolder.deleteFile();
}

TEST_F (PresetManagerTest, MalformedPresetFileChangesNothing)
{
    setValue ("Mix", 0.6f);
    selectIr (4);
    presets().setCurrentPresetName ("Before");

    for (auto content : { "",
                          "not xml at all",
                          "<op SelectedIR=\"2\"><PARAM id=\"Mix\" value=\"0.9\"/>",
                          // Well formed, but not a parameter state: taking it would drop the whole tree.
                          "<Preset SelectedIR=\"2\"><PARAM id=\"Mix\" value=\"0.9\"/></Preset>",
                          // The framework's tag test ignores case: an "Op" tree would replace the
                          // state with one of another type, which every later save would carry.
                          "<Op SelectedIR=\"2\"><PARAM id=\"Mix\" value=\"0.9\"/></Op>" })
    {
        SCOPED_TRACE (content);
        ASSERT_TRUE (userFile ("Bad").replaceWithText (content));
        presets().loadPreset ("Bad");
        EXPECT_FLOAT_EQ (value ("Mix"), 0.6f);
        EXPECT_EQ (selectedIr(), 4);
        EXPECT_EQ (state().getType().toString(), "op");
        EXPECT_EQ (presets().getCurrentPresetName(), "Before");
    }
}

TEST_F (PresetManagerTest, CraftedPresetFilesAreRefusedBeforeParsingAndChangeNothing)
{
    setValue ("Mix", 0.6f);
    selectIr (4);
    presets().setCurrentPresetName ("Before");

    // Nested far beyond what the recursive parser's stack holds, and a well-formed preset
    // padded past the size limit with a comment (the parser alone would take it).
    const auto deep = "<op SelectedIR=\"2\">" + juce::String::repeatedString ("<a>", 200000);
    writePreset (userFile ("Big"), 0.9f, 2);
    auto big = userFile ("Big").loadFileAsString();
    big << "<!--" << juce::String::repeatedString ("x", SafeXml::maxDocumentBytes) << "-->";
    ASSERT_NE (juce::parseXML (big), nullptr);

    for (auto [name, content] : { std::pair { "Deep", deep }, std::pair { "Big", big } })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (userFile (name).replaceWithText (content));
        presets().loadPreset (name);
        EXPECT_FLOAT_EQ (value ("Mix"), 0.6f);
        EXPECT_EQ (selectedIr(), 4);
        EXPECT_EQ (presets().getCurrentPresetName(), "Before");
    }
}

/** Runs the install script with the test's HOME; true when it succeeded. */
bool installFactoryPresets()
{
    const auto command = juce::String ("'") + DRIFTCOIL_INSTALL_PRESETS_SCRIPT + "' > /dev/null";
    return std::system (command.toRawUTF8()) == 0;
}

juce::StringArray presetNamesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.preset"))
        names.add (file.getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

TEST_F (PresetManagerTest, InstallScriptPutsTheFactorySetWhereThePluginLooks)
{
    const auto documents = home.folder.getChildFile ("Shared Documents");
    ASSERT_TRUE (documents.createDirectory());
    writeUserDirs (home.folder, "# XDG_DOCUMENTS_DIR=\"$HOME/Wrong\"\n"
                                "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n"
                                "  XDG_DOCUMENTS_DIR=\"$HOME/Shared Documents\"\n");
    ASSERT_TRUE (PresetManager::factoryPresetDirectory().isAChildOf (documents));

    ASSERT_TRUE (installFactoryPresets());
    // Every preset shipped, wherever it lies in the source tree, is listed.
    const auto shipped = presetNamesBelow (juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR));
    EXPECT_FALSE (shipped.isEmpty());
    EXPECT_EQ (PresetManager::getAllFactoryPresetNames(), shipped);
    EXPECT_FALSE (home.folder.getChildFile ("Documents/Orvane Audio/Driftcoil/Factory Presets").exists());
}

TEST_F (PresetManagerTest, EveryShippedFactoryPresetRestoresAllParametersAndAnImpulseResponse)
{
    ASSERT_TRUE (installFactoryPresets());

    const juce::File shipped (DRIFTCOIL_FACTORY_PRESETS_DIR);
    const auto files = shipped.findChildFiles (juce::File::findFiles, true, "*.preset");
    EXPECT_GE (files.size(), 16);

    std::set<int> groupsCovered;
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        SCOPED_TRACE (name);

        const auto xml = juce::XmlDocument (file).getDocumentElement();
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (xml->hasTagName ("op"));
        ASSERT_EQ (xml->getNumChildElements(), parameterIds.size());

        const auto irText = xml->getStringAttribute ("SelectedIR");
        ASSERT_TRUE (irText.containsOnly ("0123456789") && irText.isNotEmpty()) << irText;
        const int ir = irText.getIntValue();
        ASSERT_LT (ir, impulseResponseCount);

        presets().setCurrentPresetName ({});
        selectIr (-1);
        presets().loadPreset (name);
        EXPECT_EQ (presets().getCurrentPresetName(), name);
        EXPECT_EQ (selectedIr(), ir);

        for (const auto& id : parameterIds)
        {
            const auto* param = xml->getChildByAttribute ("id", id);
            ASSERT_NE (param, nullptr) << id;
            EXPECT_TRUE (param->hasTagName ("PARAM"));
            // Values pass through the parameter's normalised form, which may move the last bits.
            const auto range = processor->parameters.getParameterRange (id);
            EXPECT_NEAR (value (id), param->getDoubleAttribute ("value", -1000.0), 1.0e-6 * (range.end - range.start)) << id;
        }

        // Groups of the impulse-response selector start at 0, 7, 17, 22 and 32.
        groupsCovered.insert (ir >= 32 ? 4 : ir >= 22 ? 3 : ir >= 17 ? 2 : ir >= 7 ? 1 : 0);
    }
    EXPECT_EQ (groupsCovered.size(), 5u);
}
// Choosing INITIALIZE is how a user gets back to the plug-in's own sound: every parameter at
// its default and the default response, whatever was set before.
// From the file, or, where the factory folder could not be written (a full disk, a read-only
// documents folder), from the copy compiled into the plug-in.
TEST_F (PresetManagerTest, TheInitialPresetRestoresTheDefaultsWithOrWithoutItsFile)
{
    for (const bool installed : { true, false })
    {
        SCOPED_TRACE (installed ? "installed" : "no factory folder");
        if (installed)
        {
            PresetManager::installMissingFactoryPresets();
            ASSERT_TRUE (PresetManager::isFactoryPresetFile (PresetManager::initializePresetName));
        }
        else
        {
            ASSERT_TRUE (PresetManager::factoryPresetDirectory().deleteRecursively());
        }

        for (const auto& id : parameterIds)
        {
            auto* parameter = processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
        }
        selectIr (3);
        presets().loadPreset (PresetManager::initializePresetName, PresetManager::Origin::factory);

        EXPECT_EQ (presets().getCurrentPresetName(), PresetManager::initializePresetName);
        EXPECT_EQ (selectedIr(), AudioPluginAudioProcessor::defaultImpulseResponse);
        for (const auto& id : parameterIds)
        {
            auto* parameter = processor->parameters.getParameter (id);
            EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << id;
        }
    }
}

// A user preset saved under a factory preset's name before such names were refused: each entry
// of the list loads its own, and the user part never reaches for the shipped copies.
TEST_F (PresetManagerTest, FactoryAndUserEntriesOfOneNameEachLoadTheirOwn)
{
    writePreset (factoryFile ("Shadow"), 0.2f, 10);
    writePreset (userFile ("Shadow"), 0.6f, 20);
    for (const auto& [origin, expectedMix, expectedIr] :
         { std::tuple { PresetManager::Origin::factory, 0.2f, 10 }, std::tuple { PresetManager::Origin::user, 0.6f, 20 } })
    {
        setValue ("Mix", 0.33f);
        presets().loadPreset ("Shadow", origin);
        EXPECT_FLOAT_EQ (value ("Mix"), expectedMix);
        EXPECT_EQ (selectedIr(), expectedIr);
    }

    setValue ("Mix", 0.33f);
    presets().setCurrentPresetName ("Before");
    presets().loadPreset (PresetManager::initializePresetName, PresetManager::Origin::user);
    EXPECT_FLOAT_EQ (value ("Mix"), 0.33f);
    EXPECT_EQ (presets().getCurrentPresetName(), "Before");
}

// Older installations put some factory presets in category folders, which the list never shows.
// The first instance adds the missing top-level copies: each shipped name is listed once and
// loads, and the old copies (perhaps edited by the user) stay as they were.
TEST_F (PresetManagerTest, AnOlderInstallationWithCategoryFoldersGetsEveryPresetListedOnce)
{
    const auto oldCopy = factoryFile ("Guitar/Twang Tank");
    writePreset (oldCopy, 0.61f, 9);
    writePreset (factoryFile ("Drums/Tank Room"), 0.62f, 10);
    const auto oldText = oldCopy.loadFileAsString();

    const auto report = PresetManager::installMissingFactoryPresets();
    EXPECT_TRUE (report.failed.isEmpty()) << report.failed.joinIntoString (", ");

    const auto shipped = presetNamesBelow (juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR));
    EXPECT_EQ (PresetManager::getAllFactoryPresetNames(), shipped);
    EXPECT_TRUE (PresetManager::isFactoryPresetFile ("Twang Tank")); // so the bar offers no delete
    EXPECT_EQ (oldCopy.loadFileAsString(), oldText);

    presets().loadPreset ("Twang Tank");
    EXPECT_EQ (presets().getCurrentPresetName(), "Twang Tank");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.61f); // the category copy is found first, as before
}
} // namespace

namespace
{
/** Every .preset file below folder, by '/'-separated path relative to it, with its bytes. */
std::map<juce::String, juce::MemoryBlock> presetFilesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.preset"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        files[file.getRelativePathFrom (folder)] = bytes;
    }
    return files;
}
} // namespace

// A bundle installed without the preset files brings them: the first instance writes every
// missing shipped preset, byte for byte, and never replaces what is there.
TEST_F (PresetManagerTest, MissingFactoryPresetsAreWrittenAndNothingThereIsReplaced)
{
    const auto shipped = presetFilesBelow (juce::File (DRIFTCOIL_FACTORY_PRESETS_DIR));
    ASSERT_GE (shipped.size(), 16u);

    const auto first = PresetManager::installMissingFactoryPresets();
    EXPECT_EQ ((std::size_t) first.written.size(), shipped.size());
    EXPECT_TRUE (first.failed.isEmpty()) << first.failed.joinIntoString (", ");
    EXPECT_EQ (presetFilesBelow (PresetManager::factoryPresetDirectory()), shipped);
    EXPECT_TRUE (PresetManager::getAllUserPresetNames().isEmpty());

    // A second use changes nothing; an edited file stays edited, a removed one comes back, and a
    // link at a preset's path (even a broken one) is not written through.
    const auto edited = factoryFile ("Dark Room");
    ASSERT_TRUE (edited.replaceWithText ("mine"));
    ASSERT_TRUE (factoryFile ("Twang Tank").deleteFile());
    const auto linked = factoryFile ("Surf Drip");
    ASSERT_TRUE (linked.deleteFile());
    const auto target = home.folder.getChildFile ("nowhere");
    ASSERT_TRUE (target.createSymbolicLink (linked, true));

    const auto second = PresetManager::installMissingFactoryPresets();
    EXPECT_EQ (second.written, juce::StringArray ({ "Twang Tank.preset" }));
    EXPECT_TRUE (second.failed.isEmpty());
    EXPECT_EQ (edited.loadFileAsString(), "mine");
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_FALSE (target.exists());

    // A folder that cannot be made reports every preset as not written.
    ASSERT_TRUE (PresetManager::factoryPresetDirectory().deleteRecursively());
    ASSERT_TRUE (PresetManager::factoryPresetDirectory().replaceWithText ("a file where the folder goes"));
    const auto blocked = PresetManager::installMissingFactoryPresets();
    EXPECT_TRUE (blocked.written.isEmpty());
    EXPECT_EQ ((std::size_t) blocked.failed.size(), shipped.size());
}

// Names from other systems: a preset (or category folder) whose name is not UTF-8, as an archive
// made elsewhere unpacks it, is left out of every list and search; the others are unaffected.
TEST_F (PresetManagerTest, NamesThatAreNotUtf8AreSkippedWhereverPresetsAreListed)
{
    writePreset (userFile ("Kept"), 0.4f, 7);
    writePreset (factoryFile ("Top"), 0.5f, 8);
    writePreset (factoryFile ("Category/Inside"), 0.6f, 9);

    // Made and removed by their bytes: JUCE's own folder walks (the temporary home's clean-up
    // among them) must never meet them.
    struct RawEntries
    {
        std::vector<std::string> files, folders;
        ~RawEntries()
        {
            for (const auto& path : files)
                ::unlink (path.c_str());
            for (const auto& path : folders)
                ::rmdir (path.c_str());
        }
    } raw;
    const auto makeRaw = [&raw] (const juce::File& folder, const std::string& rawName, bool asFolder) {
        const auto path = folder.getFullPathName().toStdString() + "/" + rawName;
        if (asFolder)
        {
            raw.folders.push_back (path);
            return ::mkdir (path.c_str(), 0755) == 0;
        }
        raw.files.push_back (path);
        std::FILE* file = std::fopen (path.c_str(), "w");
        return file != nullptr && std::fputs ("<op/>", file) >= 0 && std::fclose (file) == 0;
    };
    for (const auto& name : { std::string ("Voix \xE0 la plate.preset"), std::string ("\xFF.preset"),
                              std::string ("Trunc\xC3.preset"), std::string ("Over\xC1\xB2long.preset") })
    {
        ASSERT_TRUE (makeRaw (PresetManager::userPresetDirectory(), name, false)) << name;
        ASSERT_TRUE (makeRaw (PresetManager::factoryPresetDirectory(), name, false)) << name;
    }
    ASSERT_TRUE (makeRaw (PresetManager::factoryPresetDirectory(), "Cat\xE9gorie", true));

    EXPECT_EQ (PresetManager::getAllUserPresetNames(), juce::StringArray ({ "Kept" }));
    EXPECT_EQ (PresetManager::getAllFactoryPresetNames(), juce::StringArray ({ "Top" }));
    EXPECT_TRUE (PresetManager::isFactoryPresetFile ("Top"));
    presets().loadPreset ("Inside");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.6f);
    presets().loadPreset ("Kept");
    EXPECT_FLOAT_EQ (value ("Mix"), 0.4f);
}
