/*
 * Checks when the editor renders the lead-in, when it keeps or drops a result, and what it does on
 * failure. A tick compares the current inputs, gathered in a key, with those of the last render
 * and starts background work if they differ; a later tick collects the result. Tests therefore
 * step by hand through change, tick, waitForBackgroundWork and tick, or let settle run it all.
 * Values set directly on the processor stand for changes from the host, which the editor sees at
 * its next tick.
 */
#include "EditorHarness.h"

#include <limits>
#include <thread>

namespace
{
const juce::String limitText { "Sequence exceeds the render limit. Reduce repeats or increase tempo." };
}

TEST (EditorRender, AnEditorOpenedOnASourceRendersItAtOnce)
{
    // Built without the harness, so that the source is in place before the editor opens.
    PlinketProcessor processor;
    processor.replaceSource (toneSource (1.0, 48000.0, 1), true);

    PlinketEditor editor (processor, nullptr);
    EXPECT_EQ (editor.getSource().audio.getNumSamples(), 48000);
    // Rendering has begun before any timer callback, so the constructor itself starts it.
    EXPECT_TRUE (editor.isRendering());

    // Waiting only lets the work finish; the result is not taken over until the timer callback
    // runs.
    editor.waitForBackgroundWork();
    editor.timerCallback();
    EXPECT_TRUE (editor.renderReady());
    EXPECT_EQ (editor.getOutput().sequence.hitCount, 2);
}

TEST (EditorRender, WithoutASourceNothingRenders)
{
    EditorHarness h;
    h.tick();
    EXPECT_FALSE (h.editor->isRendering());
    EXPECT_FALSE (h.editor->renderReady());
    // The output stays an empty buffer, so code that reads it must cope with zero samples.
    EXPECT_EQ (h.editor->getOutput().audio.getNumSamples(), 0);
}

TEST (EditorRender, NoRenderDuringAGestureAndExactlyOneAfterIt)
{
    EditorHarness h;
    h.installSource (1.0);

    h.send (R"({"type":"begin","id":"straight.repeats"})");
    // While the gesture is open, each value makes the old result out of date but starts no work,
    // so a drag across the control does not queue renders.
    for (auto repeats : { 3, 4, 5, 6 })
    {
        h.send (object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", repeats } }));
        EXPECT_FALSE (h.editor->isRendering());
        EXPECT_FALSE (h.editor->renderReady());
    }

    h.send (R"({"type":"end","id":"straight.repeats"})");
    EXPECT_FALSE (h.editor->isRendering()); // "end" itself runs no tick

    h.tick();
    EXPECT_TRUE (h.editor->isRendering());
    h.editor->waitForBackgroundWork();
    h.tick();
    EXPECT_FALSE (h.editor->isRendering()); // the one render was current: none follows
    EXPECT_TRUE (h.editor->renderReady());
    // 6 is the last value of the gesture; 3, 4 and 5 were never rendered.
    EXPECT_EQ (h.editor->getOutput().sequence.hitCount, 6);
}

TEST (EditorRender, ARenderSupersededWhileRunningIsDropped)
{
    EditorHarness h;
    h.installSource (1.0);

    // Outside a gesture, a set message starts its render at once.
    h.send (R"({"type":"set","id":"straight.repeats","value":4})");
    ASSERT_TRUE (h.editor->isRendering());
    // The render of 4 is finished but not yet collected, so the change below makes it out of date
    // just before the tick looks at it.
    h.editor->waitForBackgroundWork();

    h.processor.setValue ("straight.repeats", 7.0f);
    h.tick(); // collects the finished render of 4 repeats and drops it; starts the next
    EXPECT_NE (h.editor->getOutput().sequence.hitCount, 4);
    EXPECT_FALSE (h.editor->renderReady());
    EXPECT_TRUE (h.editor->isRendering());

    h.settle();
    EXPECT_TRUE (h.editor->renderReady());
    EXPECT_EQ (h.editor->getOutput().sequence.hitCount, 7);
}

TEST (EditorRender, ARenderFailureIsShownOnceAndNotRetriedUntilAnInputChanges)
{
    EditorHarness h;
    // The settings push the length up: at 20 bpm a quarter note lasts 3 s, so a 32/4 bar lasts 96
    // s, or 16934400 samples at 176400 Hz. They are set before the source arrives, so the first
    // render already meets them.
    h.processor.prepareToPlay (176400.0, 512);
    h.processor.bpm = 20.0;
    h.processor.meterNumerator = 32;
    h.processor.meterDenominator = 4;
    h.processor.setValue ("pattern", 2.0f);
    h.processor.setValue ("syncopated.repeats", 12.0f);
    h.processor.setValue ("syncopated.division", 0.0f);
    h.installSource (0.5);
    h.send (R"({"type":"ready"})");

    EXPECT_EQ (h.editor->getMessage(), limitText);
    EXPECT_EQ (h.lastState()["message"].toString(), limitText);
    EXPECT_FALSE ((bool) h.lastState()["ready"]);
    EXPECT_EQ (h.editor->getOutput().audio.getNumSamples(), 0);

    // The inputs are the same as in the failed attempt, so this tick must not try again; otherwise
    // the failure would repeat at every tick.
    h.tick();
    EXPECT_FALSE (h.editor->isRendering());

    h.send (R"({"type":"set","id":"pattern","value":0})");
    // The text goes as soon as the input changes, before the new render is done.
    EXPECT_EQ (h.editor->getMessage(), "");
    h.settle();
    EXPECT_TRUE (h.editor->renderReady());
    EXPECT_EQ (h.editor->getMessage(), "");
}

TEST (EditorRender, AHostRateChangeStopsAuditionAndRendersAtTheNewRate)
{
    EditorHarness h;
    h.processor.prepareToPlay (44100.0, 512);
    h.installSource (1.0, 48000.0);
    EXPECT_EQ (h.editor->getOutput().sampleRate, 44100.0);

    h.send (R"({"type":"listen"})");
    EXPECT_TRUE (h.processor.playing.load());

    h.processor.prepareToPlay (96000.0, 512);
    // The old buffer is started again at the new rate, so the stop seen below must come from the
    // editor's tick and not from prepareToPlay.
    h.processor.audition (h.editor->getOutput().audio, 96000.0); // something plays at the new rate
    ASSERT_TRUE (h.processor.playing.load());

    h.tick();
    EXPECT_FALSE (h.processor.playing.load());
    // The result was made for 44100 Hz and no longer counts as current, although source and
    // controls are unchanged.
    EXPECT_FALSE (h.editor->renderReady());
    h.settle();
    EXPECT_EQ (h.editor->getOutput().sampleRate, 96000.0);
}

TEST (EditorRender, AMetreChangeRendersAgainEvenForStraight)
{
    EditorHarness h;
    h.installSource (1.0);
    ASSERT_TRUE (h.editor->renderReady());

    // The metre is part of the key whichever pattern is chosen, so the result goes out of date
    // here too.
    h.processor.meterNumerator = 3;
    h.tick();
    EXPECT_FALSE (h.editor->renderReady());
    EXPECT_TRUE (h.editor->isRendering());
    h.settle();
    EXPECT_TRUE (h.editor->renderReady());
}

TEST (EditorRender, OtherPatternsControlsAndLoopLeaveTheResultCurrent)
{
    EditorHarness h;
    h.installSource (1.0);
    // Something has to be playing, because a needless render would also show itself by stopping
    // the audition.
    h.send (R"({"type":"listen"})");
    ASSERT_TRUE (h.processor.playing.load());

    // These belong to a pattern that is not selected and to playback, so neither may enter the
    // key.
    h.send (R"({"type":"set","id":"roll.repeats","value":9})");
    h.send (R"({"type":"set","id":"loop","value":1})");
    EXPECT_TRUE (h.editor->renderReady());
    EXPECT_FALSE (h.editor->isRendering());
    EXPECT_TRUE (h.processor.playing.load());
}

TEST (EditorRender, ANaNFromTheHostLeavesTheResultCurrentAndPlaying)
{
    EditorHarness h;
    h.installSource (1.0);
    h.send (R"({"type":"listen"})");
    ASSERT_TRUE (h.processor.playing.load());

    // NaN is not equal even to itself. If one reached the key, the key would never match again,
    // and each tick would stop the audition and start another render.
    for (const auto* id : { "start", "end", "straight.repeats", "tempo" })
        h.processor.parameters.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    // Several ticks, because a key that never matches would show up again at each of them.
    for (int i = 0; i < 3; ++i)
    {
        h.tick();
        EXPECT_TRUE (h.editor->renderReady()) << "tick " << i;
        EXPECT_FALSE (h.editor->isRendering()) << "tick " << i;
        EXPECT_TRUE (h.processor.playing.load()) << "tick " << i;
    }
}

// A state restored on the host's thread between the tick's source check and its
// key: the render then uses the old copy, so the key must name that copy.
TEST (EditorRender, TheKeyNamesTheSourceCopyTheRenderUses)
{
    EditorHarness h;
    h.installSource (1.0);
    const auto oldVersion = h.editor->getSource().version;

    // A second processor supplies a valid saved state with a source of another length, 0.5 s, by
    // which the new copy can be recognised.
    PlinketProcessor author;
    author.replaceSource (toneSource (0.5, 48000.0, 1), false);
    juce::MemoryBlock state;
    author.getStateInformation (state);

    std::thread host ([&] { h.processor.setStateInformation (state.getData(), (int) state.getSize()); });
    // Joined before any tick, so the processor holds the new source while the editor still has its
    // old copy, without a race in the test.
    host.join();
    ASSERT_NE (h.processor.sourceVersion.load(), oldVersion);

    // The first entry is the version of the editor's own copy. With the processor's newer version
    // here, a render of the old audio would pass as the result for the new source.
    EXPECT_EQ (h.editor->renderKey()[0], (double) oldVersion);

    h.settle();
    EXPECT_EQ (h.editor->getSource().audio.getNumSamples(), 24000);
    EXPECT_EQ (h.editor->renderKey()[0], (double) h.processor.sourceVersion.load());
    EXPECT_TRUE (h.editor->renderReady());
}

TEST (EditorRender, ArmingACaptureEmptiesSourceAndResult)
{
    EditorHarness h;
    h.installSource (1.0);
    h.send (R"({"type":"ready"})");

    h.send (R"({"type":"capture"})");
    // The state is taken straight after the message, without settling, so source name and
    // readiness are cleared at once.
    const auto state = h.lastState();
    EXPECT_EQ (state["sourceName"].toString(), "");
    EXPECT_FALSE ((bool) state["ready"]);
    // An empty source starts no render, and the old output is gone, so nothing is left to play or
    // export.
    EXPECT_FALSE (h.editor->isRendering());
    EXPECT_EQ (h.editor->getOutput().audio.getNumSamples(), 0);
}
