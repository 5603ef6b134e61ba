/*
 * Drives the plug-in's editor through EditorHarness and checks the two events its page receives:
 * plinketState, the full description, and plinketTransport, the playback position. Tests push JSON
 * messages in with send(), advance with tick() or wait for a render with settle(), and then count
 * the captured events or read the last one. Nothing is delivered until the page has sent a ready
 * message, so the tests send it before they read any state. Each test builds its own harness and
 * shares nothing with the others.
 */
#include "EditorHarness.h"

#include "webview/WebViewScript.h"

TEST (EditorState, NothingIsSentBeforeReadyWhichForcesOneState)
{
    EditorHarness h;
    h.tick();
    // After ready, both a tick and a set message produce events, so the empty log below shows that
    // the gate holds for both.
    h.send (R"({"type":"set","id":"roll.build","value":10})");
    EXPECT_TRUE (h.events.empty());

    h.send (R"({"type":"ready"})");
    EXPECT_EQ (h.count ("plinketState"), 1);
    EXPECT_EQ (h.count ("plinketTransport"), 1);

    // A reloaded page always gets the full state, even if nothing changed.
    h.send (R"({"type":"ready"})");
    // The harness counts events since it was made or last cleared, so the second ready raises the
    // total from 1 to 2.
    EXPECT_EQ (h.count ("plinketState"), 2);
}

TEST (EditorState, StateIsSentOnlyWhenItsTextChangesTransportAtEveryTick)
{
    EditorHarness h;
    h.send (R"({"type":"ready"})");
    // The ready message has already sent one state and one transport. Clearing the log lets the
    // counts below start from zero.
    h.clearEvents();

    h.tick();
    h.tick();
    EXPECT_EQ (h.count ("plinketState"), 0);
    EXPECT_EQ (h.count ("plinketTransport"), 2);

    // No tick follows, so the new state has to be sent while the message itself is handled.
    h.send (R"({"type":"set","id":"loop","value":1})");
    EXPECT_EQ (h.count ("plinketState"), 1);
    EXPECT_EQ ((double) h.lastState()["parameters"]["loop"], 1.0);

    const auto transport = h.lastEvent ("plinketTransport");
    // Property 0 is the first one inserted, so this fixes the order of the keys in the event as
    // well as their presence.
    EXPECT_EQ (transport.getDynamicObject()->getProperties().getName (0).toString(), "playing");
    EXPECT_FALSE ((bool) transport["playing"]);
    EXPECT_EQ ((double) transport["progress"], 0.0);
    EXPECT_EQ ((double) transport["capture"], 0.0);
}

TEST (EditorState, SnapshotHasEveryKeyInOrderAndDescribesAnEmptySource)
{
    EditorHarness h;
    h.send (R"({"type":"ready"})");
    const auto state = h.lastState();

    // The comparison depends on order: adding, dropping or moving a key in the state fails here
    // until this list follows.
    const juce::StringArray expectedKeys { "schema", "parameters", "stage", "bpm", "sampleRate", "hostTempo",
                                           "hostTransport", "meter", "sourceName", "sourceDuration", "sourcePeaks",
                                           "outputPeaks", "sequence", "ready", "loading", "trimmed",
                                           "sourcePreview", "message", "canReveal", "silent" };
    juce::StringArray keys;
    for (const auto& property : state.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys, expectedKeys);

    juce::StringArray parameterIds, processorIds;
    for (const auto& property : state["parameters"].getDynamicObject()->getProperties())
        parameterIds.add (property.name.toString());
    // The published parameters must have the same IDs in the same order as the processor's own
    // list. The cast relies on each parameter being one that carries an ID.
    for (auto* parameter : h.processor.getParameters())
        processorIds.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID);
    EXPECT_EQ (parameterIds, processorIds);
    EXPECT_EQ (parameterIds.size(), 20);

    EXPECT_EQ ((int) state["schema"], 1);
    EXPECT_EQ (state["sourceName"].toString(), "");
    EXPECT_EQ ((double) state["sourceDuration"], 0.0);
    // The peak lists keep their 300 entries without a source; emptiness shows as zeros, not as a
    // shorter list.
    EXPECT_EQ (state["sourcePeaks"].size(), 300);
    EXPECT_EQ (state["outputPeaks"].size(), 300);
    for (const auto& peak : *state["sourcePeaks"].getArray())
        EXPECT_EQ ((double) peak, 0.0);
    EXPECT_FALSE ((bool) state["ready"]);
    EXPECT_FALSE ((bool) state["loading"]);
    EXPECT_FALSE ((bool) state["canReveal"]);
    // All peaks are zero, yet silent is false, because that flag is only raised for a finished
    // render.
    EXPECT_FALSE ((bool) state["silent"]);
    EXPECT_EQ (state["meter"].toString(), "4/4");
    EXPECT_EQ ((double) state["bpm"], 140.0);
    EXPECT_EQ ((double) state["sampleRate"], 44100.0);
}

TEST (EditorState, ParameterValuesAreRoundedToFourDecimals)
{
    EditorHarness h;
    h.processor.setValue ("start", 0.1235f); // stored as the float 0.12349999...
    h.send (R"({"type":"ready"})");

    const auto text = juce::JSON::toString (h.lastState()["parameters"], true);
    // The comma after the number matters: it rules out a longer run of digits such as 0.12349999.
    EXPECT_TRUE (text.contains ("\"start\": 0.1235,")) << text;
    // The stored float widened to double differs from the literal 0.1235, so this exact comparison
    // passes only after rounding in double.
    EXPECT_EQ ((double) h.lastState()["parameters"]["start"], 0.1235);
}

TEST (EditorState, MeterAndHostFlagsComeFromTheProcessor)
{
    EditorHarness h;
    // These are written straight to the processor before ready, so the very first state must
    // already carry them.
    h.processor.meterNumerator = 6;
    h.processor.meterDenominator = 8;
    h.processor.hostTempo = true;
    h.processor.bpm = 97.5;
    h.send (R"({"type":"ready"})");

    const auto state = h.lastState();
    EXPECT_EQ (state["meter"].toString(), "6/8");
    EXPECT_TRUE ((bool) state["hostTempo"]);
    EXPECT_EQ ((double) state["bpm"], 97.5);
}

TEST (EditorState, SequenceFollowsAChangeAtOnceWhileReadyWaitsForTheRender)
{
    EditorHarness h;
    // One second at 44100 Hz in two channels. The render is finished when this returns, since the
    // first state below is already ready.
    h.installSource (1.0, 44100.0, 2);
    h.send (R"({"type":"ready"})");

    auto state = h.lastState();
    EXPECT_TRUE ((bool) state["ready"]);
    EXPECT_EQ (state["sourceName"].toString(), "tone.wav");
    EXPECT_DOUBLE_EQ ((double) state["sourceDuration"], 1.0);
    EXPECT_GT ((double) state["sourcePeaks"][0], 0.4);
    EXPECT_EQ (state["sequence"]["hits"].size(), 2);

    // The hits are worked out from the settings alone, so five of them show at once. The audio
    // still belongs to the old settings, which is why ready drops to false until settle().
    h.send (R"({"type":"set","id":"straight.repeats","value":5})");
    state = h.lastState();
    EXPECT_EQ (state["sequence"]["hits"].size(), 5);
    EXPECT_FALSE ((bool) state["ready"]);

    h.settle();
    state = h.lastState();
    EXPECT_TRUE ((bool) state["ready"]);

    // Index 4 is the last of the five hits, so this also shows that the list is filled to its end.
    const auto hit = state["sequence"]["hits"][4];
    EXPECT_TRUE (hit.hasProperty ("beat") && hit.hasProperty ("availableBeats") && hit.hasProperty ("gain"));
    EXPECT_GT ((double) state["sequence"]["seconds"], 0.0);
}

TEST (EditorState, PublishedTextIsTheFullFormattingOfTheStateThroughEveryPeaksChange)
{
    EditorHarness h;
    h.send (R"({"type":"ready"})");

    // What is compared is what the page gets: the state's JSON as a whole,
    // peaks included, and it reads back to the same text.
    auto expectFullText = [&h] (const char* when)
    {
        // Three routes must agree: the published text against a fresh formatting of the state, the
        // parsed event written out again, and the script built from ready text against the one
        // built from the state object. Any piece of text carried over from an earlier state would
        // differ from the fresh formatting.
        EXPECT_EQ (h.editor->getPublishedState(), plinket::webview::toJson (h.editor->makeState())) << when;
        EXPECT_EQ (plinket::webview::toJson (h.lastState()), h.editor->getPublishedState()) << when;
        EXPECT_EQ (plinket::webview::deliveryScript ("plinketState", plinket::webview::preformattedJson (h.editor->getPublishedState())),
                   plinket::webview::deliveryScript ("plinketState", h.editor->makeState())) << when;
    };

    expectFullText ("no source");

    h.installSource (1.0, 44100.0, 2);
    h.tick();
    expectFullText ("a source, rendered");

    // Peaks of another source of the same length: only their values change.
    auto quieter = toneSource (1.0, 44100.0, 2);
    // A quarter of the gain changes the peak values but leaves their number and the duration
    // alone.
    quieter.audio.applyGain (0.25f);
    quieter.name = "quieter.wav";
    h.processor.replaceSource (std::move (quieter), true);
    h.settle();
    expectFullText ("a second source");

    h.send (R"({"type":"set","id":"end","value":0.5})");
    h.settle();
    // Taken after settle(), so the tick below may not add to it.
    const auto sent = h.count ("plinketState");
    expectFullText ("a new selection, rendered");

    h.tick();
    EXPECT_EQ (h.count ("plinketState"), sent) << "nothing changed, nothing sent";
}

namespace
{
/** Half a second of a steady level (sign alternating every sample) and then
    half a second of a loud tone, at the host's rate so that the word is the
    selected samples themselves. */
plinket::Source quietThenTone (float quietLevel)
{
    auto source = toneSource (1.0, 44100.0, 2);

    // 22050 is half of the 44100 samples, so the quiet part covers selection positions 0 to 0.5 in
    // both channels. The alternating sign keeps the magnitude at the given level throughout.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 22050; ++i)
            source.audio.setSample (c, i, (i % 2 == 0 ? quietLevel : -quietLevel));

    return source;
}
} // namespace

// The parameters are the level of the quiet half, the end of the selection as a fraction of the
// source, and the expected silent flag.
class EditorStateSilence : public testing::TestWithParam<std::tuple<float, double, bool>> {};

TEST_P (EditorStateSilence, ASelectionAtOrBelowMinus60DbfsIsPublishedAsSilent)
{
    const auto [quietLevel, end, silent] = GetParam();
    EditorHarness h;
    h.processor.replaceSource (quietThenTone (quietLevel), true);
    h.send (R"({"type":"ready"})");
    h.send (object ({ { "type", "set" }, { "id", "start" }, { "value", 0.0 } }));
    h.send (object ({ { "type", "set" }, { "id", "end" }, { "value", end } }));
    h.settle();

    const auto state = h.lastState();
    // Silent is also false while a render is pending, so without this check the cases expecting
    // false could pass for the wrong reason.
    ASSERT_TRUE ((bool) state["ready"]);
    EXPECT_EQ ((bool) state["silent"], silent);

    // A new render in flight: not ready, so not reported as silent either.
    h.send (R"({"type":"set","id":"straight.repeats","value":5})");
    EXPECT_FALSE ((bool) h.lastState()["ready"]);
    EXPECT_FALSE ((bool) h.lastState()["silent"]);
}

// The limit is a magnitude of 0.001, which is 10 to the power of -60/20, and the limit itself
// counts as silent; 0.0012 is about -58.4 dBFS. An end of 0.4 stays inside the quiet half, while
// 0.6 takes in a tenth of a second of tone.
INSTANTIATE_TEST_SUITE_P (Levels, EditorStateSilence, testing::Values (
    std::make_tuple (0.0f, 0.4, true),           // digital silence
    std::make_tuple (0.001f, 0.4, true),         // exactly -60 dBFS
    std::make_tuple (0.0012f, 0.4, false),       // just above it
    std::make_tuple (0.0f, 0.6, false)));        // the selection reaches the tone
