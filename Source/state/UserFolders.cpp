#include "UserFolders.h"

#include <pwd.h>
#include <unistd.h>

namespace UserFolders
{
namespace
{
bool isAbsolute (const juce::String& path) { return path.startsWithChar ('/'); }

bool homeVariableIsSound()
{
    return isAbsolute (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}
} // namespace

juce::File home()
{
    if (homeVariableIsSound())
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (const auto* account = ::getpwuid (::getuid()); account != nullptr && account->pw_dir != nullptr
                                                        && isAbsolute (juce::String::fromUTF8 (account->pw_dir)))
        return juce::File (juce::String::fromUTF8 (account->pw_dir));
    // No home at all (a service account): the temporary folder at least is no one else's choice.
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File config()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    return isAbsolute (configHome) ? juce::File (configHome) : home().getChildFile (".config");
}

juce::File documents()
{
    // JUCE reads the user-dirs setting below $HOME, and resolves "~" with it.
    if (homeVariableIsSound())
        if (const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
            isAbsolute (folder.getFullPathName()))
            return folder;
    return home().getChildFile ("Documents");
}
} // namespace UserFolders
