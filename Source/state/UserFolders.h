#pragma once

#include <juce_core/juce_core.h>

/** The per-user folders the plug-in keeps files in. JUCE takes $HOME as it stands: empty, it
    puts them at the root of the file system, and relative, in whatever folder the host was
    started from. Such a $HOME is passed over for the account's home directory, as the system's
    own libraries do. */
namespace UserFolders
{
/** $HOME when it is an absolute path, else the account's home from the user database. */
juce::File home();
/** $XDG_CONFIG_HOME when it is an absolute path, else home()/.config. */
juce::File config();
/** The user's documents folder (the XDG user-dirs setting), within a sound home(). */
juce::File documents();
} // namespace UserFolders
