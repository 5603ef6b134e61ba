#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's objects (timers, value trees, the message manager) expect the library
// to be initialised on the main thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
