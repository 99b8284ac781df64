#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE objects (parameters, editors, hosted plug-ins) expect the message manager to
// exist on the thread that creates them; the test thread plays that part.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
