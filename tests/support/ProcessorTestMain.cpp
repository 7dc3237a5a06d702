#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The parameter store runs a timer, so the framework's message manager must exist.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
