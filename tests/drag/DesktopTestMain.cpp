// The main of the tests that run on a desktop with a window manager. No X error
// handler is installed: Xlib's default one ends the process on any X error, as
// a GTK host's does, so a request on a window that is gone fails the run.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
