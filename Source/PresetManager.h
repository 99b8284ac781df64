#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Utilities
{
/** Keeps presets as "<name>.preset" XML files: factory presets delivered with the installation,
    user presets saved, loaded and deleted from the editor, and the name of the current preset. */
class PresetManager
{
public:
    /** Factory presets: files directly inside are listed, category sub-folders are only searched
        when loading. The plug-in only ever adds a missing shipped preset here. */
    static juce::File factoryPresetDirectory();
    /** User presets, one file per preset directly inside; created by the constructor. */
    static juce::File userPresetDirectory();
    /** File extension of a preset, without the dot. */
    inline static const juce::String presetExtension { "preset" };
    /** The factory preset holding every parameter's default value and the default response: the
        preset list always offers it first, so choosing it resets the sound. */
    inline static const juce::String initializePresetName { "INITIALIZE" };
    /** State-tree property under which the host state carries the current preset name. */
    inline static const juce::Identifier presetNameIdentifier { "presetName" };

    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterState);

    /** Names of the presets directly in the factory folder, in natural order. */
    static juce::StringArray getAllFactoryPresetNames();
    /** Names of the presets in the user folder, in natural order. */
    static juce::StringArray getAllUserPresetNames();
    /** True if a file of any extension directly in the factory folder carries this name. */
    static bool isFactoryPresetFile (const juce::String& name);
    /** True if a factory preset of this name exists at the top level or in any category folder,
        ignoring case (a user preset of such a name would load the factory one instead). */
    static bool isFactoryPresetName (const juce::String& name);
    /** True if a user preset of this name exists: saving it again replaces it. */
    static bool userPresetExists (const juce::String& name);

    /** Longest name, in UTF-8 bytes, whose "<name>.preset" fits a file name on the usual file systems. */
    static constexpr int maxNameBytes = 255 - 7;

    /** What stands in the way of saving a user preset under a name. */
    enum class NameProblem
    {
        none,
        /** Empty or only spaces. */
        blank,
        /** Starts or ends with white space, which nobody sees in the list. */
        untrimmed,
        tooLong,
        /** Holds a path separator or otherwise leads outside the user folder. */
        leadsElsewhere,
        /** A factory preset uses it (see isFactoryPresetName). */
        factoryName
    };
    static NameProblem checkUserPresetName (const juce::String& name);

    /** What installMissingFactoryPresets did. */
    struct FactoryInstallReport
    {
        /** Paths below the factory folder that were written. */
        juce::StringArray written;
        /** Paths below the factory folder that were missing and could not be written. */
        juce::StringArray failed;
    };
    /** Writes every shipped factory preset (compiled into the plug-in) that is missing from the
        factory folder, creating folders as needed, so an installation that brought no preset files
        still has them. Never replaces anything that exists at a preset's path, and never touches the
        user folder. */
    static FactoryInstallReport installMissingFactoryPresets();

    /** Writes the current state as a user preset, replacing one of the same name, and, only if the
        file was written, makes the name current. A name checkUserPresetName objects to writes
        nothing. The user folder is made again if it has gone. Returns whether it was written. */
    bool savePreset (const juce::String& name);
    /** Why the last savePreset wrote nothing, as the system put it; empty after a save that worked. */
    juce::String getLastSaveError() const;
    /** Where a preset of a given name is looked for. */
    enum class Origin
    {
        /** A factory category folder, the user folder, then the factory folder. */
        any,
        /** The factory set only: its category folders, its folder, then the shipped copy. */
        factory,
        /** The user folder only. */
        user
    };
    /** Replaces the parameter state with the first preset of this name found where `origin` says
        (with `any`, the shipped copy last), and makes the name current. A missing or unreadable
        file, or a name leading outside the folders, changes nothing. */
    void loadPreset (const juce::String& name, Origin origin = Origin::any);
    /** Deletes the user preset of this name (never anything elsewhere) and clears the current name. */
    void deletePreset (const juce::String& name);

    juce::String getCurrentPresetName() const;
    /** Sets the current name only; touches no file and no state. */
    void setCurrentPresetName (const juce::String& name);

private:
    juce::AudioProcessorValueTreeState& parameters;
    juce::String currentPresetName;
    juce::String lastSaveError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace Utilities
