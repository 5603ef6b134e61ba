// The whole plug-in from a user's seat: the real editor with the real page in
// the web view, a host feeding the processor, the pointer driven with xdotool.
// A screenshot is taken at every step (PLINKET_SCREENSHOTS).

#include "PluginSession.h"

#include <gtest/gtest.h>


namespace
{
const juce::String listenButton = ".action-rail .rail-button.primary:not(.drag-button)";
const juce::String captureButton = ".action-rail .rail-button:not(.primary)";
const juce::String savedText = "WAV saved in Music/ZOLV Plinket. Keep this file with your project.";

// A process that has ended but was not reaped yet (a zombie) runs no more.
bool isRunning (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return pid > 0 && stat.isNotEmpty() && ! stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
}

// Every process started by `pid`, at any depth.
std::vector<int> descendantsOf (int pid)
{
    std::vector<int> found;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto child = entry.getFileName().getIntValue();
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto parent = stat.fromLastOccurrenceOf (")", false, false).trim()
                                .fromFirstOccurrenceOf (" ", false, false).getIntValue();

        if (child > 0 && parent == pid)
        {
            found.push_back (child);
            const auto below = descendantsOf (child);
            found.insert (found.end(), below.begin(), below.end());
        }
    }

    return found;
}

juce::String knobDial (const juce::String& label)
{
    return "[...document.querySelectorAll ('.knob')].find (k => k.querySelector ('.knob-label')?.textContent.trim() === "
         + juce::JSON::toString (label) + ")?.querySelector ('.knob-dial')";
}

class EndToEndTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        desktop::releaseButton();
        phraseFolder.deleteRecursively();
    }

    bool step (const juce::String& name)
    {
        session.waitForPaint();
        desktop::pump (200);
        desktop::screenshot ("e2e-" + juce::String (++steps).paddedLeft ('0', 2) + "-" + name);
        return true;
    }

    juce::File phraseFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinket-phrase", "");
    PluginSession session;
    int steps = 0;
};

TEST_F (EndToEndTest, LoadShapeListenExportCaptureAndClose)
{
    const auto phrase = Phrase::make (phraseFolder, "one two three four");
    ASSERT_TRUE (phrase.has_value());

    // Open: the page comes up and accepts the native state.
    const auto opening = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (session.openEditor());
    RecordProperty ("openToAcceptedStateMs", juce::String (juce::Time::getMillisecondCounterHiRes() - opening, 0).toStdString());
    step ("opened");

    // Load a FLAC, then an AIFF, through the page's load button and the system dialog.
    for (const auto& file : { phrase->flac, phrase->aiff })
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (session.loadThroughPage (file));
        EXPECT_EQ (session.processor.stage.load(), PlinketProcessor::stageReady);
        EXPECT_GT (session.editor()->getSource().audio.getNumSamples(), 0);
        step ("loaded-" + file.getFileExtension().substring (1));
    }

    const auto dialogArguments = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("dialog-arguments").loadFileAsString();
    EXPECT_TRUE (dialogArguments.contains ("Load a vocal (up to 10 seconds)")) << dialogArguments;

    // Shape it: another pattern from its tab, then a knob turned up by dragging.
    ASSERT_TRUE (session.clickOn (".pattern-tab-roll"));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return session.processor.value ("pattern") == 1.0f; }));

    const auto repeatsBefore = session.processor.value ("roll.repeats");
    const auto dial = session.screenBoundsOfElement (knobDial ("Repeats"));
    ASSERT_TRUE (dial.has_value());
    desktop::dragPointer (dial->getCentre(), dial->getCentre() - juce::Point<int> (0, 80));
    desktop::movePointer ({ 5, 5 });
    EXPECT_GT (session.processor.value ("roll.repeats"), repeatsBefore);
    ASSERT_TRUE (session.waitForLeadIn());
    EXPECT_EQ (session.editor()->getOutput().sequence.hitCount, plinket::makeSequence (session.processor.settings()).hitCount);
    step ("shaped");

    // Listen, then stop.
    session.takeOutputPeak();
    ASSERT_TRUE (session.clickOn (listenButton));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return session.processor.playing.load(); }));
    desktop::pump (300);
    EXPECT_GT (session.takeOutputPeak(), 0.01f);
    EXPECT_TRUE (session.waitForPage ("document.querySelector (" + juce::JSON::toString (listenButton) + ")?.textContent.includes ('Stop')"));
    step ("listening");

    ASSERT_TRUE (session.clickOn (listenButton));
    EXPECT_TRUE (desktop::pumpUntil ([&] { return ! session.processor.playing.load(); }));
    step ("stopped");

    // Export: a click on the drag button writes the WAV.
    ASSERT_TRUE (session.clickOn (".drag-button"));
    ASSERT_TRUE (session.waitForPage ("document.querySelector ('.status-text')?.textContent === " + juce::JSON::toString (savedText)));
    const auto exported = session.editor()->getExportedFile();
    ASSERT_TRUE (exported.existsAsFile());
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (exported.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->sampleRate, PluginSession::sampleRate);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) session.editor()->getOutput().audio.getNumSamples());
    }
    step ("exported");

    // Capture one second of a test signal from the host's input.
    ASSERT_TRUE (session.clickOn (captureButton));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return session.processor.stage.load() == PlinketProcessor::stageWaiting; }));
    session.setTestSignal (true);
    session.setTransportPlaying (true);
    ASSERT_TRUE (desktop::pumpUntil ([&] { return session.processor.stage.load() == PlinketProcessor::stageReady; }, 10000));
    session.setTransportPlaying (false);
    session.setTestSignal (false);
    ASSERT_TRUE (session.waitForLeadIn());

    const auto& captured = session.editor()->getSource();
    EXPECT_EQ (captured.name, "Captured audio");
    EXPECT_EQ (captured.audio.getNumSamples(), (int) PluginSession::sampleRate);
    EXPECT_NEAR (captured.audio.getMagnitude (0, captured.audio.getNumSamples()), 0.5f, 0.01f);
    step ("captured");

    // Close: the editor goes and takes every process of its web view along.
    auto* view = session.page();
    ASSERT_NE (view, nullptr);
    const auto helper = view->getHelperProcessId();
    auto helpers = descendantsOf (helper);
    helpers.push_back (helper);
    ASSERT_GT (helper, 0);

    session.closeEditor();

    EXPECT_TRUE (desktop::pumpUntil ([&] { return std::none_of (helpers.begin(), helpers.end(), isRunning); }, 10000));
    step ("closed");
}
} // namespace
