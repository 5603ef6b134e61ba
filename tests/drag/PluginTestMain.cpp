// The environment of the plug-in end-to-end tests: a home folder of their own
// (the exported WAVs land in its Music folder, never in the user's), and a
// stand-in for the system's open-file dialog, which answers with whatever the
// test wrote into the home folder's "dialog-answer" file.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const char* const dialogScript = R"(#!/bin/sh
printf '%s\n' "$@" > "$HOME/dialog-arguments"
cat "$HOME/dialog-answer" 2>/dev/null
)";

juce::File makeHome()
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinket-home", "");
    const auto bin = home.getChildFile ("bin");
    bin.createDirectory();

    // JUCE asks the system dialog program (zenity) for a file when one is on the PATH.
    const auto dialog = bin.getChildFile ("zenity");
    dialog.replaceWithText (dialogScript, false, false, "\n");
    dialog.setExecutePermission (true);

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("PATH", (bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin")).toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    return home;
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    const auto home = makeHome();
    int result = 0;

    {
        // No forgiving X error handler: as in a host, any X error ends the run.
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
