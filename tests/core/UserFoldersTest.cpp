#include "PluginEditor.h"
#include "PresetManager.h"
#include "state/UserFolders.h"
#include "support/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace
{
// Hosts and desktop sessions sometimes start plug-ins with HOME empty or relative; JUCE would
// then put presets and settings at the root of the file system or in the host's current folder.
TEST (UserFolders, AHomeThatIsNotAnAbsolutePathGivesWayToTheAccountsHome)
{
    const ScopedTemporaryHome scoped;
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const juce::File accountHome (juce::String::fromUTF8 (account->pw_dir));

    struct Case
    {
        const char* home;
        const char* configHome;
    };
    const Case cases[] = { { "", nullptr }, { "relative/home", nullptr }, { ".", "relative/config" }, { "~", "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("HOME='") + c.home + "'");
        setenv ("HOME", c.home, 1);
        if (c.configHome != nullptr)
            setenv ("XDG_CONFIG_HOME", c.configHome, 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        EXPECT_EQ (UserFolders::home(), accountHome);
        EXPECT_EQ (UserFolders::config(), accountHome.getChildFile (".config"));
        EXPECT_TRUE (Utilities::PresetManager::userPresetDirectory().isAChildOf (accountHome.getChildFile ("Documents")));
        EXPECT_TRUE (AudioPluginAudioProcessorEditor::settingsFile().isAChildOf (accountHome.getChildFile (".config")));
    }

    // A sound HOME and XDG_CONFIG_HOME are followed as they are.
    setenv ("HOME", scoped.folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", "/tmp/elsewhere", 1);
    EXPECT_EQ (UserFolders::home(), scoped.folder);
    EXPECT_EQ (UserFolders::config(), juce::File ("/tmp/elsewhere"));
    EXPECT_EQ (UserFolders::documents(), scoped.folder.getChildFile ("Documents"));
}
} // namespace
