#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every processor creates its user preset folder, and editors keep a settings file:
// run the whole suite in a home folder of its own so no real user's files are touched.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    char homeTemplate[] = "/tmp/driftcoil-test-home-XXXXXX";
    const char* home = mkdtemp (homeTemplate);
    if (home == nullptr)
        return 2;
    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
