#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

/** Points HOME at a fresh temporary folder while it lives. JUCE resolves the user's documents
    folder from $HOME/.config/user-dirs.dirs (it never reads XDG_DOCUMENTS_DIR from the
    environment), so with a new HOME the preset folders land inside it. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : previousHome (variable ("HOME")), previousDocuments (variable ("XDG_DOCUMENTS_DIR")),
          previousConfig (variable ("XDG_CONFIG_HOME"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedTemporaryHome()
    {
        restore ("HOME", previousHome);
        restore ("XDG_DOCUMENTS_DIR", previousDocuments);
        restore ("XDG_CONFIG_HOME", previousConfig);
        folder.deleteRecursively(); // does not follow symbolic links
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("driftcoil-home", "", false);

private:
    static std::optional<std::string> variable (const char* name)
    {
        if (const auto* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    std::optional<std::string> previousHome, previousDocuments, previousConfig;
};
