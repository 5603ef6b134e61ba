/*
 * Drives a PlinketEditor through JSON messages such as export, drag and reveal, and checks the WAV
 * on disk, the editor's message text and the published state. TemporaryHome moves HOME to a fresh
 * folder, so it is declared before the harness and outlives it. A source is installed first, since
 * an export needs a finished render, and a changed input has to settle before the next export.
 * FakeOpener swaps PATH in the same way, so that revealing a file runs a script of the test's
 * choice.
 */
#include "EditorHarness.h"
#include "RefusedReads.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
// These texts are compared with the editor's message character by character, so a change of
// wording there has to be made here too.
const juce::String savedText { "WAV saved in Music/ZOLV Plinket. Keep this file with your project." };
const juce::String failedText { "Could not save WAV. Check the Music folder permissions." };
const juce::String noDragText { "WAV saved. Drag again or find it in Music/ZOLV Plinket." };

/** Points HOME at a fresh folder, so the Music folder is a temporary one. */
struct TemporaryHome
{
    // temp is built before this body runs, so its folder is there to point HOME at.
    TemporaryHome()
    {
        // The old value is copied before setenv can invalidate the pointer from getenv. If HOME
        // was not set, previous stays empty, and the destructor takes that as the sign to unset
        // it.
        if (auto* old = std::getenv ("HOME"))
            previous = old;

        setenv ("HOME", temp.dir.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

    // Names the path without creating it, so a test can check that the export never made the
    // folder.
    juce::File folder() const { return temp.dir.getChildFile ("Music").getChildFile ("ZOLV Plinket"); }

    // Lists files of any name, not just WAVs, so a leftover partial file would also raise the
    // counts the tests expect.
    juce::Array<juce::File> files() const { return folder().findChildFiles (juce::File::findFiles, false); }

    TempFolder temp;
    juce::String previous;
};

std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
{
    // The released stream belongs to the reader from here on. Passing true deletes it if the file
    // is not a WAV, in which case the result is null.
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (EditorExport, WritesA24BitWavOfTheLeadInAtTheHostRate)
{
    for (auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        TemporaryHome home;
        EditorHarness h;
        // The host rate is set before the source arrives, so the first render already converts
        // from 48000 to 44100 Hz.
        h.processor.prepareToPlay (44100.0, 512);
        h.installSource (1.0, 48000.0, channels);
        h.send (R"({"type":"ready"})");

        h.send (R"({"type":"export"})");

        ASSERT_EQ (home.files().size(), 1);
        const auto file = home.files()[0];
        EXPECT_EQ (file, h.editor->getExportedFile());
        // The 32 question marks fix the length of the name's last part and the next check its
        // alphabet, lower-case hex digits.
        EXPECT_TRUE (file.getFileName().matchesWildcard ("Plinket-????????????????????????????????.wav", false));
        EXPECT_TRUE (file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("-", false, false).containsOnly ("0123456789abcdef"));
        EXPECT_EQ (h.editor->getMessage(), savedText);
        EXPECT_EQ (h.lastState()["message"].toString(), savedText);
        EXPECT_TRUE ((bool) h.lastState()["canReveal"]);

        const auto reader = readWav (file);
        ASSERT_NE (reader, nullptr);
        const auto& leadIn = h.editor->getOutput().audio;
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ ((int) reader->numChannels, channels);
        // Stops here on a different length, since the loop below indexes both buffers by the same
        // sample number.
        ASSERT_EQ (reader->lengthInSamples, leadIn.getNumSamples());

        juce::AudioBuffer<float> written ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&written, 0, written.getNumSamples(), 0, true, true);
        // One 24-bit step is about 1.2e-7, so the tolerance spans some eight steps. A file with
        // 16-bit precision, with steps of about 3.1e-5, would not pass.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < written.getNumSamples(); ++i)
                ASSERT_NEAR (written.getSample (c, i), leadIn.getSample (c, i), 1.0e-6) << i;
    }
}

TEST (EditorExport, TheSameResultReusesItsFileAndANewResultGetsANewOne)
{
    TemporaryHome home;
    EditorHarness h;
    h.installSource (1.0);

    h.send (R"({"type":"export"})");
    const auto first = h.editor->getExportedFile();
    // Nothing changed since the first export, so the same file is named again and the folder still
    // holds one.
    h.send (R"({"type":"export"})");
    EXPECT_EQ (h.editor->getExportedFile(), first);
    EXPECT_EQ (home.files().size(), 1);
    EXPECT_EQ (h.editor->getMessage(), savedText);

    h.send (R"({"type":"set","id":"straight.repeats","value":3})");
    EXPECT_EQ (h.editor->getMessage(), ""); // an input change clears the saved text
    // The new render must finish before the export, because a pending result is not written.
    h.settle();
    h.send (R"({"type":"export"})");

    EXPECT_NE (h.editor->getExportedFile(), first);
    // The earlier file has to survive a new export, as a project may already refer to it.
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_EQ (home.files().size(), 2);
}

TEST (EditorExport, AFileDeletedOutsideTurnsRevealOffAndIsWrittenAgain)
{
    TemporaryHome home;
    EditorHarness h;
    h.installSource (1.0);
    h.send (R"({"type":"ready"})");
    h.send (R"({"type":"export"})");
    const auto first = h.editor->getExportedFile();

    first.deleteFile();
    // Clears what the export sent, so the count below covers the tick alone.
    h.clearEvents();
    h.tick();
    // The tick notices the missing file by itself and publishes the state once, without any
    // message from the page.
    ASSERT_EQ (h.count ("plinketState"), 1);
    EXPECT_FALSE ((bool) h.lastState()["canReveal"]);

    h.send (R"({"type":"export"})");
    EXPECT_TRUE (h.editor->getExportedFile().existsAsFile());
    // The replacement gets a new name; the deleted one is not used again.
    EXPECT_NE (h.editor->getExportedFile(), first);
    EXPECT_TRUE ((bool) h.lastState()["canReveal"]);
}

TEST (EditorExport, NothingIsWrittenWithoutACurrentResult)
{
    TemporaryHome home;
    EditorHarness h;

    // With no source there is nothing to export, and the request passes without a message.
    h.send (R"({"type":"export"})");
    h.installSource (1.0);
    h.send (R"({"type":"set","id":"straight.repeats","value":4})"); // render pending
    h.send (R"({"type":"export"})");

    // The folder itself must be absent, not just empty: the check for a current result comes
    // before any work on disk.
    EXPECT_FALSE (home.folder().exists());
    EXPECT_EQ (h.editor->getMessage(), "");
    EXPECT_EQ (h.editor->getExportedFile(), juce::File());
}

TEST (EditorExport, AFailedWriteShowsTheFailureAndLeavesNoFile)
{
    const struct
    {
        const char* name;
        // Sets up the failure and returns a guard that must live through the export. It is null
        // where the state of the disk is enough to make the write fail.
        std::function<std::unique_ptr<RefusedReads> (const TemporaryHome&)> prepare;
    } cases[] = {
        { "a file where the folder should be", [] (const TemporaryHome& home)
          {
              // Music has to exist first, so that a plain file can take the name of the folder the
              // export needs.
              home.folder().getParentDirectory().createDirectory();
              home.folder().replaceWithText ("in the way");
              return std::unique_ptr<RefusedReads>();
          } },
        // Written, then gone or unreadable before it could be checked.
        { "the written file cannot be read back", [] (const TemporaryHome& home)
          { return std::make_unique<RefusedReads> (home.folder()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        EditorHarness h;
        h.installSource (1.0);
        h.send (R"({"type":"ready"})");

        {
            // The guard ends with this block, so reads are refused during the export and work
            // again for the checks.
            const auto refused = c.prepare (home);
            h.send (R"({"type":"export"})");
        }

        EXPECT_EQ (h.editor->getMessage(), failedText);
        EXPECT_EQ (h.lastState()["message"].toString(), failedText);
        EXPECT_FALSE ((bool) h.lastState()["canReveal"]);
        EXPECT_EQ (h.editor->getExportedFile(), juce::File());
        // Searches the whole temporary home, subfolders included, so a WAV that was written but
        // failed its check must have been removed.
        EXPECT_EQ (home.temp.dir.findChildFiles (juce::File::findFiles, true, "*.wav").size(), 0);
    }
}

TEST (EditorExport, DragWritesTheFileEvenWhenNoDragCanStart)
{
    TemporaryHome home;
    EditorHarness h;
    h.installSource (1.0);

    h.send (R"({"type":"drag"})");

    // The file is written even though no drag follows, so the user can still fetch it from the
    // folder the message names.
    EXPECT_TRUE (h.editor->getExportedFile().existsAsFile());
    EXPECT_EQ (h.editor->getMessage(), noDragText);
}

TEST (EditorExport, RevealNeedsAnExportedFileThatStillExists)
{
    TemporaryHome home;
    EditorHarness h;
    std::vector<juce::File> revealed;
    // Replaces the real opener with one that records the file and reports success, so no desktop
    // is needed.
    h.editor->revealFile = [&] (const juce::File& f) { revealed.push_back (f); return true; };
    h.installSource (1.0);

    // Nothing has been exported yet, so the hook must not be called.
    h.send (R"({"type":"reveal"})");
    EXPECT_TRUE (revealed.empty());

    h.send (R"({"type":"export"})");
    h.send (R"({"type":"reveal"})");
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], h.editor->getExportedFile());

    h.editor->getExportedFile().deleteFile();
    h.send (R"({"type":"reveal"})");
    // Still one call: the deleted file is not passed on, although the editor had exported it.
    EXPECT_EQ (revealed.size(), 1u);
}

namespace
{
/** Puts a folder first on PATH that holds an `xdg-open` of the test's making
    (or none, with the rest of PATH gone), as desktops with and without a file
    browser have. */
struct FakeOpener
{
    explicit FakeOpener (const char* script)
    {
        previousPath = std::getenv ("PATH");

        if (script != nullptr)
        {
            auto opener = temp.dir.getChildFile ("xdg-open");
            // The script is written without a byte-order mark, since #! must be the first two
            // bytes. The explicit "\n" keeps carriage returns out, as one after /bin/sh would
            // become part of the interpreter's name.
            opener.replaceWithText (juce::String ("#!/bin/sh\n") + script + "\n", false, false, "\n");
            opener.setExecutePermission (true);
        }

        // PATH becomes this folder alone, so an xdg-open installed on the machine cannot be found,
        // and with a null script there is none at all.
        setenv ("PATH", temp.dir.getFullPathName().toRawUTF8(), 1);
    }

    ~FakeOpener() { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    juce::File log() const { return temp.dir.getChildFile ("opened"); }

    TempFolder temp;
    juce::String previousPath;
};

/** Ticks until the opener has been reaped, at most a few seconds. */
void tickUntilRevealSettles (EditorHarness& h, const juce::File& doneMarker)
{
    // 500 rounds with a 10 ms sleep make about 5 seconds. Running out is not reported here; the
    // caller asserts that the marker exists.
    for (int i = 0; i < 500; ++i)
    {
        h.tick();

        if (doneMarker.existsAsFile())
        {
            // The opener has written its marker; one more reaping pass after it exits.
            juce::Thread::sleep (20);
            h.tick();
            h.tick();
            return;
        }

        juce::Thread::sleep (10);
    }
}
} // namespace

TEST (EditorExport, RevealOpensTheFolderOrSaysWhereTheFileIs)
{
    struct Case
    {
        const char* name;
        const char* opener; // nullptr: no opener installed at all
        bool shown;
    };

    // Both scripts write the marker, so the exit status is all that tells success from failure.
    const Case cases[] = {
        // PATH holds the fake alone: the scripts use the shell's built-ins only.
        { "a file browser shows the folder", "echo \"$1\" > \"${0%/*}/opened\"; exit 0", true },
        { "the opener finds no file browser", "echo \"$1\" > \"${0%/*}/opened\"; exit 3", false },
        { "no opener is installed", nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        EditorHarness h;
        h.installSource (1.0);
        h.send (R"({"type":"export"})");
        ASSERT_EQ (h.editor->getMessage(), savedText);

        // Created after the export and destroyed before the harness, so the changed PATH covers
        // little more than the reveal.
        FakeOpener opener (c.opener);
        h.send (R"({"type":"reveal"})");

        // Without an opener there is no process to wait for, so the message is checked straight
        // after the reveal.
        if (c.opener != nullptr)
        {
            tickUntilRevealSettles (h, opener.log());
            ASSERT_TRUE (opener.log().existsAsFile());
            // The opener is given the folder, not the WAV itself; trim removes the newline that
            // echo adds.
            EXPECT_EQ (opener.log().loadFileAsString().trim(), home.folder().getFullPathName());
        }

        if (c.shown)
            EXPECT_EQ (h.editor->getMessage(), savedText);
        else
            EXPECT_EQ (h.editor->getMessage(),
                       "No file browser could be opened. Find the WAV at " + h.editor->getExportedFile().getFullPathName());
    }
}
