// Dragging the lead-in out of the real plug-in window: the real editor with
// the real page in the web view, the drag surfaces over the page's zones, the
// pointer driven with xdotool and a GTK window receiving the drop.

#include "PluginSession.h"

#include <gtest/gtest.h>

namespace
{
const juce::Rectangle<int> targetArea { 800, 100, 300, 200 };
const juce::String dragButton = ".drag-button", leadInTrack = ".timeline-track";
// Both messages are compared with the page's text by ===, so any change of wording there has to be
// made here too.
const juce::String savedText = "WAV saved in Music/ZOLV Plinket. Keep this file with your project.";
const juce::String noDragText = "WAV saved. Drag again or find it in Music/ZOLV Plinket.";

juce::File exportFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music").getChildFile ("ZOLV Plinket");
}

// The file is a 24-bit WAV holding exactly the lead-in (to 24-bit precision).
void expectLeadIn (const juce::File& file, const plinket::RenderResult& leadIn)
{
    juce::WavAudioFormat wav;
    // The format takes over the released stream, and `true` has it deleted if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();

    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, leadIn.sampleRate);
    ASSERT_EQ ((int) reader->numChannels, leadIn.audio.getNumChannels());
    // Fatal checks on channels and length, because the loops below index both buffers with the
    // same numbers.
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) leadIn.audio.getNumSamples());
    ASSERT_GT (leadIn.audio.getNumSamples(), 0);

    juce::AudioBuffer<float> read ((int) reader->numChannels, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&read, 0, read.getNumSamples(), 0, true, true));

    float worst = 0.0f;

    for (int channel = 0; channel < read.getNumChannels(); ++channel)
        for (int i = 0; i < read.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (read.getSample (channel, i) - leadIn.audio.getSample (channel, i)));

    // 8388608 is 2 to the 23rd, full scale for 24-bit samples, so each sample may be off by less
    // than two steps, about 0.00000024.
    EXPECT_LT (worst, 2.0f / 8388608.0f);
    EXPECT_GT (leadIn.audio.getMagnitude (0, leadIn.audio.getNumSamples()), 0.01f) << "a silent lead-in proves little";
}

// Gives each test an open editor with a phrase already loaded through the page. A fatal failure in
// SetUp skips the test body but still runs TearDown, so TearDown relies only on phraseFolder,
// which is set first.
class DragOutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        phraseFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinket-phrase", "");
        const auto phrase = Phrase::make (phraseFolder);
        ASSERT_TRUE (phrase.has_value());

        ASSERT_TRUE (session.openEditor());
        ASSERT_TRUE (session.loadThroughPage (phrase->wav));
        // Parks the pointer in the corner, away from the zones, so that a test's first move is a
        // real entry.
        desktop::movePointer ({ 5, 5 });
    }

    void TearDown() override
    {
        // The X server outlives the test, so a button left down would still be held in the next
        // one.
        desktop::releaseButton();
        phraseFolder.deleteRecursively();
    }

    juce::Point<int> centreOf (const juce::String& selector)
    {
        // Without bounds the point is (0, 0): the pointer goes to the screen's corner and the test
        // fails at a later check, not here.
        const auto bounds = session.screenBoundsOf (selector);
        return bounds ? bounds->getCentre() : juce::Point<int> {};
    }

    juce::String status() { return session.textOf (".status-text"); }

    juce::File phraseFolder;
    PluginSession session;
};

// Drags from both zones in turn and expects one and the same file each time, since the result does
// not change in between.
TEST_F (DragOutTest, PressAndDragFromEitherZoneDropsTheCurrentLeadIn)
{
    juce::File first;

    for (const auto& zone : { dragButton, leadInTrack })
    {
        SCOPED_TRACE (zone);
        // A new tool for each zone starts with an empty record, so the first drop cannot satisfy
        // the second wait.
        const auto target = desktop::DropTool::target (targetArea);
        ASSERT_NE (target, nullptr);

        desktop::dragPointer (centreOf (zone), targetArea.getCentre());
        desktop::screenshot ("drag-out" + zone.replaceCharacter ('.', '-'));
        // The drop is reported by another process, so it has to be waited for. The path and action
        // are read straight afterwards and have to be in the record by then.
        ASSERT_TRUE (desktop::pumpUntil ([&] { return target->record.has ("dropped"); })) << target->record.lines().joinIntoString ("\n");

        const auto exported = session.editor()->getExportedFile();
        EXPECT_EQ (target->record.values ("path"), juce::StringArray { exported.getFullPathName() });
        EXPECT_EQ (target->record.values ("action"), juce::StringArray { "copy" });
        EXPECT_EQ (exported.getParentDirectory(), exportFolder());
        expectLeadIn (exported, session.editor()->getOutput());

        // The same result is dragged again as the same file.
        if (first == juce::File())
            first = exported;

        // On the first pass this compares the file with itself; the second pass is the real check.
        EXPECT_EQ (exported, first);
    }

    // Counts every file in the folder, so it holds only if no other file was there when the test
    // began.
    EXPECT_EQ (exportFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (DragOutTest, AClickSavesTheFileAndThePageSaysWhere)
{
    // The target is open during the click so that an unwanted drop would be recorded.
    const auto target = desktop::DropTool::target (targetArea);
    ASSERT_NE (target, nullptr);

    desktop::click (centreOf (dragButton));

    // JSON::toString turns the text into a quoted script literal. While the element is absent, ?.
    // yields undefined and the comparison is simply false, so the wait goes on.
    ASSERT_TRUE (session.waitForPage ("document.querySelector ('.status-text')?.textContent === " + juce::JSON::toString (savedText)))
        << status();
    desktop::screenshot ("drag-out-click");

    const auto files = exportFolder().findChildFiles (juce::File::findFiles, false, "Plinket-*.wav");
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], session.editor()->getExportedFile());
    expectLeadIn (files[0], session.editor()->getOutput());
    // Reached after the page has confirmed the save, so the click has been fully handled by then.
    EXPECT_FALSE (target->record.has ("dropped"));
}

TEST_F (DragOutTest, HoverOverAZoneMarksItOnThePage)
{
    for (const auto& zone : { dragButton, leadInTrack })
    {
        SCOPED_TRACE (zone);
        // There is no ?. here, so the zone has to exist on the page already. Put in front, "! "
        // negates the result of the whole expression.
        const auto marked = "document.querySelector (" + juce::JSON::toString (zone) + ").classList.contains ('native-hover')";

        desktop::movePointer (centreOf (zone));
        EXPECT_TRUE (session.waitForPage (marked, 5000));
        desktop::screenshot ("hover" + zone.replaceCharacter ('.', '-'));

        // Leaving has to clear the mark, and it also gives the next zone a clean start.
        desktop::movePointer ({ 5, 5 });
        EXPECT_TRUE (session.waitForPage ("! " + marked, 5000));
    }
}

TEST_F (DragOutTest, ThePagesOwnDragCommandNeverClaimsADragThatDidNotStart)
{
    // Stands ready to record a drop that should not happen.
    const auto target = desktop::DropTool::target (targetArea);
    ASSERT_NE (target, nullptr);

    // No button is held: nothing can be dragged, so the file is saved and the
    // page is told how to get it.
    // (The editor's "drag" command must start its drag through startExternalFileDrag.)
    session.sendFromPage (R"({ "type": "drag" })");
    ASSERT_TRUE (session.waitForPage ("document.querySelector ('.status-text')?.textContent === " + juce::JSON::toString (noDragText)))
        << status();
    EXPECT_TRUE (session.editor()->getExportedFile().existsAsFile());

    // And nothing lingers that would drop the file on the next click.
    desktop::click (targetArea.getCentre());
    // A late drop would arrive through another process, so its absence means something only after
    // some time has passed.
    desktop::pump (500);
    EXPECT_FALSE (target->record.has ("dropped"));
}
} // namespace
