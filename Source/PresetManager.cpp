#include "PresetManager.h"

#include "state/FactoryPresetData.h"
#include "state/Document.h"
#include "state/SafeXml.h"
#include "state/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Utilities
{
namespace
{
juce::File presetBaseDirectory()
{
   #if JUCE_LINUX || JUCE_BSD
    // The shared documents folder is /opt here, which ordinary users cannot write; the user's
    // documents folder (following the XDG user-dirs setting) is where they look for and back up presets.
    const auto base = UserFolders::documents();
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #endif
    return base.getChildFile ("Orvane Audio").getChildFile ("Driftcoil");
}

juce::String presetFileName (const juce::String& name)
{
    return name + "." + PresetManager::presetExtension;
}

/** The preset file of this name directly inside folder, or an invalid File when the name holds a
    path separator or otherwise leads elsewhere (names can come from a host project). */
juce::File presetFileIn (const juce::File& folder, const juce::String& name)
{
    if (name.containsAnyOf ("/\\"))
        return {};

    const auto file = folder.getChildFile (presetFileName (name));
    return file.getParentDirectory() == folder ? file : juce::File();
}

/** The regular files (or, with folders, the folders) directly inside folder whose names match
    the wildcard. Listed here rather than by JUCE: JUCE 7 copies a name that is not UTF-8 (a
    Latin-1 name from an archive made elsewhere) into a buffer sized for its decoded text and
    writes past it, so such names are skipped before JUCE sees them. */
juce::Array<juce::File> entriesIn (const juce::File& folder, bool folders, const juce::String& wildcard)
{
    juce::Array<juce::File> entries;
    std::unique_ptr<DIR, int (*) (DIR*)> listing (::opendir (folder.getFullPathName().toRawUTF8()), ::closedir);
    if (listing == nullptr)
        return entries;

    while (const auto* entry = ::readdir (listing.get()))
    {
        const auto length = std::strlen (entry->d_name);
        if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0
            || ! SafeXml::isWellFormedUtf8 (entry->d_name, length))
            continue;

        const auto name = juce::String::fromUTF8 (entry->d_name, (int) length);
        const auto file = folder.getChildFile (name);
        // Files only if regular (after following links): a FIFO or a link to a device listed
        // as a preset would block or never end when loaded.
        struct stat info {};
        if (name.matchesWildcard (wildcard, false) && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
            && (folders ? S_ISDIR (info.st_mode) : S_ISREG (info.st_mode)))
            entries.add (file);
    }
    return entries;
}

juce::StringArray presetNamesIn (const juce::File& folder, const juce::String& wildcard)
{
    juce::StringArray names;

    for (const auto& file : entriesIn (folder, false, wildcard))
        names.add (file.getFileNameWithoutExtension());

    return names;
}

juce::StringArray sortedPresetNamesIn (const juce::File& folder)
{
    auto names = presetNamesIn (folder, "*." + PresetManager::presetExtension);
    names.sortNatural();
    return names;
}

/** The first existing file of this preset name where `origin` looks: category folders of the
    factory set first (in file-system order), then the user folder, then the factory folder itself. */
juce::File findPresetFile (const juce::String& name, PresetManager::Origin origin)
{
    const auto factory = PresetManager::factoryPresetDirectory();
    const bool factoryToo = origin != PresetManager::Origin::user;

    juce::Array<juce::File> candidates;
    if (factoryToo)
        for (const auto& category : entriesIn (factory, true, "*"))
            candidates.add (presetFileIn (category, name));
    if (origin != PresetManager::Origin::factory)
        candidates.add (presetFileIn (PresetManager::userPresetDirectory(), name));
    if (factoryToo)
        candidates.add (presetFileIn (factory, name));

    for (const auto& file : candidates)
        if (file != juce::File() && file.existsAsFile())
            return file;

    return {};
}

/** The shipped copy of the factory preset of this name (at any depth of the factory set), or null. */
const FactoryPresetData::EmbeddedPreset* shippedPreset (const juce::String& name)
{
    for (const auto& preset : FactoryPresetData::all())
        if (juce::String::fromUTF8 (preset.relativePath).fromLastOccurrenceOf ("/", false, false)
            == presetFileName (name))
            return &preset;
    return nullptr;
}
} // namespace

juce::File PresetManager::factoryPresetDirectory()
{
    return presetBaseDirectory().getChildFile ("Factory Presets");
}

juce::File PresetManager::userPresetDirectory()
{
    return presetBaseDirectory().getChildFile ("User Presets");
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterState)
    : parameters (parameterState)
{
    const auto userFolder = userPresetDirectory();
    if (! userFolder.exists())
        userFolder.createDirectory();

    if (parameters.state.hasProperty (presetNameIdentifier))
        currentPresetName = parameters.state.getProperty (presetNameIdentifier).toString();
}

juce::StringArray PresetManager::getAllFactoryPresetNames()
{
    return sortedPresetNamesIn (factoryPresetDirectory());
}

juce::StringArray PresetManager::getAllUserPresetNames()
{
    return sortedPresetNamesIn (userPresetDirectory());
}

bool PresetManager::isFactoryPresetFile (const juce::String& name)
{
    return presetNamesIn (factoryPresetDirectory(), "*").contains (name);
}

bool PresetManager::isFactoryPresetName (const juce::String& name)
{
    const auto factory = factoryPresetDirectory();
    auto folders = entriesIn (factory, true, "*");
    folders.add (factory);

    // Case is ignored: where the file system ignores it too, "dark room" would still load the
    // factory "Dark Room", and two entries differing only in case look like one in the list.
    for (const auto& folder : folders)
        for (const auto& factoryName : presetNamesIn (folder, "*." + presetExtension))
            if (factoryName.equalsIgnoreCase (name))
                return true;
    return false;
}

bool PresetManager::userPresetExists (const juce::String& name)
{
    const auto file = presetFileIn (userPresetDirectory(), name);
    return file != juce::File() && file.existsAsFile();
}

PresetManager::NameProblem PresetManager::checkUserPresetName (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return NameProblem::blank;
    if (trimmed != name)
        return NameProblem::untrimmed;
    if (presetFileIn (userPresetDirectory(), name) == juce::File())
        return NameProblem::leadsElsewhere;
    if (name.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        return NameProblem::tooLong;
    if (isFactoryPresetName (name))
        return NameProblem::factoryName;
    return NameProblem::none;
}

namespace
{
/** Writes all the bytes to an open file; 0, or the errno of the write that failed. */
int writeAll (int descriptor, const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;)
    {
        const auto count = ::write (descriptor, data + done, size - done);
        if (count > 0)
            done += (std::size_t) count;
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return count < 0 ? errno : EIO;
    }
    return 0;
}

/** Replaces file with text through a temporary file in the same folder, so a failed write never
    leaves half a preset. Returns 0, or the errno of the step that failed. The temporary name is
    short on purpose: JUCE's own temporary file adds 13 characters to the target's name, so names
    near the file-name limit could never be saved. */
int replaceFileWith (const juce::File& file, const juce::String& text)
{
    const auto pattern = file.getParentDirectory().getChildFile (".saving-XXXXXX").getFullPathName();
    std::vector<char> temporary (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
    const int descriptor = ::mkostemp (temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return errno;

    // mkostemp makes the file private; presets are ordinary documents others may read.
    int error = ::fchmod (descriptor, 0644) == 0 ? 0 : errno;
    if (error == 0)
        error = writeAll (descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (::close (descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename (temporary.data(), file.getFullPathName().toRawUTF8()) != 0)
        error = errno;
    if (error != 0)
        ::unlink (temporary.data());
    return error;
}

/** Creates file with these bytes only if nothing at all stands at its path (not even a broken
    link); a file left half-written is removed again. */
bool writeNewFile (const juce::File& file, const char* data, std::size_t size)
{
    const auto path = file.getFullPathName();
    const int descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;

    bool complete = writeAll (descriptor, data, size) == 0;
    complete = (::close (descriptor) == 0) && complete;
    if (! complete)
        ::unlink (path.toRawUTF8());
    return complete;
}

bool somethingAt (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

PresetManager::FactoryInstallReport PresetManager::installMissingFactoryPresets()
{
    FactoryInstallReport report;
    const auto folder = factoryPresetDirectory();

    for (const auto& preset : FactoryPresetData::all())
    {
        const auto relativePath = juce::String::fromUTF8 (preset.relativePath);
        const auto file = folder.getChildFile (relativePath);
        if (somethingAt (file))
            continue;

        if (file.getParentDirectory().createDirectory().wasOk() && writeNewFile (file, preset.data, preset.size))
            report.written.add (relativePath);
        else
            report.failed.add (relativePath);
    }
    return report;
}

bool PresetManager::savePreset (const juce::String& name)
{
    lastSaveError = {};
    if (checkUserPresetName (name) != NameProblem::none)
        return false;

    // The folder may have been removed while the plug-in ran.
    const auto folder = userPresetDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
    {
        lastSaveError = made.getErrorMessage();
        return false;
    }

    const auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return false;

    if (const int error = replaceFileWith (presetFileIn (folder, name), xml->toString()); error != 0)
    {
        lastSaveError = std::strerror (error);
        return false;
    }

    currentPresetName = name;
    return true;
}

juce::String PresetManager::getLastSaveError() const
{
    return lastSaveError;
}

void PresetManager::loadPreset (const juce::String& name, Origin origin)
{
    // Checked before parsing (size and nesting): preset files get shared, and a crafted one
    // nested deeply enough would overflow the parser's stack.
    std::unique_ptr<juce::XmlElement> xml;
    if (const auto file = findPresetFile (name, origin); file != juce::File())
        xml = SafeXml::parseFile (file);
    // A factory preset the folder lacks (it could not be written, or was removed) still loads.
    else if (const auto* shipped = origin != Origin::user ? shippedPreset (name) : nullptr)
        xml = SafeXml::parse (juce::String::fromUTF8 (shipped->data, (int) shipped->size));

    const auto tree = Document::fromXml (std::move (xml), parameters);
    if (! tree.isValid())
        return;
    parameters.replaceState (tree);
    currentPresetName = name;
}

void PresetManager::deletePreset (const juce::String& name)
{
    const auto file = presetFileIn (userPresetDirectory(), name);
    if (file != juce::File())
        file.deleteFile();

    currentPresetName = {};
}

juce::String PresetManager::getCurrentPresetName() const
{
    return currentPresetName;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    currentPresetName = name;
}
} // namespace Utilities
