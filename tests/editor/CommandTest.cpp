/*
 * Sends page commands to an editor and checks what they change in the parameters, what the host is
 * told and what goes back to the page. The EditorCommands tests mostly hand a command straight to
 * the editor with send. The EditorPageMessages tests post raw message text instead, which waits in
 * a queue until the next tick runs it. HostLog records gesture begins, sets and ends in order, so
 * a test can compare the whole sequence and not just the final values.
 */
#include "EditorHarness.h"

#include <limits>

namespace
{
// Collects the normalised values in the processor's parameter order, so two snapshots can be
// compared with == to show that no parameter moved.
std::vector<float> allValues (const PlinketProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

struct MalformedCase
{
    const char* name;
    juce::var payload;
    // Whether one plinketTransport event is expected after the command, even though it changed
    // nothing.
    bool ticks;
};
} // namespace

TEST (EditorCommands, MalformedCommandsChangeNothingAndTickOnlyInTheLastGroup)
{
    // JSON text has no NaN or infinity, so these cases are built as objects rather than parsed.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    const std::vector<MalformedCase> cases {
        { "text payload", juce::var ("set"), false },
        { "number payload", juce::var (3), false },
        { "array payload", juce::JSON::parse ("[{\"type\":\"set\"}]"), false },
        { "unknown type", object ({ { "type", "explode" } }), true },
        { "type in other case", object ({ { "type", "Set" }, { "id", "straight.repeats" }, { "value", 5 } }), true },
        { "missing type", object ({ { "id", "straight.repeats" }, { "value", 5 } }), true },
        { "unknown id", object ({ { "type", "set" }, { "id", "straight.repeat" }, { "value", 5 } }), true },
        { "value as text", object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", "5" } }), true },
        { "value as boolean", object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", true } }), true },
        { "value missing", object ({ { "type", "set" }, { "id", "straight.repeats" } }), true },
        { "value NaN", object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", nan } }), true },
        { "value infinite", object ({ { "type", "set" }, { "id", "tempo" }, { "value", -inf } }), true },
        { "begin unknown id", object ({ { "type", "begin" }, { "id", "nope" } }), false },
        { "end unknown id", object ({ { "type", "end" }, { "id", "nope" } }), false },
        { "resize NaN", object ({ { "type", "resize" }, { "width", nan } }), false },
        { "resize as text", object ({ { "type", "resize" }, { "width", "800" } }), true },
        { "dragZone bad zone", object ({ { "type", "dragZone" }, { "zone", 2 }, { "width", 10 }, { "height", 10 } }), false },
        { "dragZone infinite x", object ({ { "type", "dragZone" }, { "x", inf }, { "width", 10 }, { "height", 10 } }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        HostLog host (h.processor);
        // The events that follow "ready" are cleared and the snapshots taken afterwards, so the
        // checks below see just the effect of the malformed command.
        h.send (R"({"type":"ready"})");
        h.clearEvents();
        const auto before = allValues (h.processor);
        const auto bounds = h.editor->getBounds();

        h.send (c.payload);

        EXPECT_EQ (allValues (h.processor), before);
        EXPECT_TRUE (host.entries.empty());
        EXPECT_EQ (h.editor->getBounds(), bounds);
        EXPECT_EQ (h.count ("plinketTransport"), c.ticks ? 1 : 0);
    }
}

// The value arrives as an int, an int64 and a double, since a page's number can become any of
// these once parsed. Fractions go to the nearest step: 8.6 becomes 9, and 1.7 becomes pattern 2.
TEST (EditorCommands, SetAcceptsEveryJsonNumberKindAndSnapsToTheStep)
{
    EditorHarness h;

    h.send (object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", 5 } }));
    EXPECT_EQ (h.value ("straight.repeats"), 5.0f);

    h.send (object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", (juce::int64) 7 } }));
    EXPECT_EQ (h.value ("straight.repeats"), 7.0f);

    h.send (object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", 8.6 } }));
    EXPECT_EQ (h.value ("straight.repeats"), 9.0f);

    // A number above the range is not refused but held at the maximum, 12.
    h.send (object ({ { "type", "set" }, { "id", "straight.repeats" }, { "value", 99.0 } }));
    EXPECT_EQ (h.value ("straight.repeats"), 12.0f);

    h.send (object ({ { "type", "set" }, { "id", "pattern" }, { "value", 1.7 } }));
    EXPECT_EQ (h.value ("pattern"), 2.0f);
}

// A host expects begin and end to come in pairs. The repeated begin and the repeated end must
// therefore leave no trace, and a set outside a gesture must bring its own pair.
TEST (EditorCommands, GesturesOpenOnceCloseOnceAndWrapSetsOnlyWhenNoneIsOpen)
{
    EditorHarness h;
    HostLog host (h.processor);

    h.send (R"({"type":"begin","id":"roll.build"})");
    h.send (R"({"type":"begin","id":"roll.build"})");
    h.send (R"({"type":"set","id":"roll.build","value":40})");
    h.send (R"({"type":"end","id":"roll.build"})");
    h.send (R"({"type":"end","id":"roll.build"})");
    h.send (R"({"type":"set","id":"roll.build","value":50})");

    // The first five commands leave three entries, because the second begin and second end are
    // dropped. The last set alone produces the other three.
    const std::vector<juce::String> expected { "begin roll.build", "set roll.build", "end roll.build",
                                               "begin roll.build", "set roll.build", "end roll.build" };
    EXPECT_EQ (host.entries, expected);
    EXPECT_EQ (h.value ("roll.build"), 50.0f);
}

// A gesture left open would keep the host believing that the control is still held, so both endAll
// and the editor's destruction must close what is open.
TEST (EditorCommands, EndAllAndClosingTheEditorEndEveryOpenGestureInIdOrder)
{
    EditorHarness h;
    HostLog host (h.processor);

    h.send (R"({"type":"begin","id":"tempo"})");
    h.send (R"({"type":"begin","id":"end"})");
    h.send (R"({"type":"endAll"})");
    h.send (R"({"type":"end","id":"tempo"})");

    // "end end" closes the gesture of the parameter named "end". It comes before "end tempo"
    // although tempo was opened first, because the order follows the ids. The later "end" for
    // tempo finds nothing open and adds no entry.
    EXPECT_EQ (host.entries, (std::vector<juce::String> { "begin tempo", "begin end", "end end", "end tempo" }));

    host.entries.clear();
    h.send (R"({"type":"begin","id":"loop"})");
    // Destroys the editor while the processor and its log live on, so the closing entry can still
    // be recorded.
    h.editor.reset();

    EXPECT_EQ (host.entries, (std::vector<juce::String> { "begin loop", "end loop" }));
}

// The gap is 20 ms as a fraction of the source's length, but at most 0.01, and 0.001 without a
// source. For 1 s, 20 ms would be 0.02, so 0.01 applies and a start of 0.9 stops at 0.5 - 0.01 =
// 0.49. For 10 s it is 0.002, so an end of 0.001 rises to 0.002. With start at 0.9999 the gap
// would put end past 1, so it stays at 1.
TEST (EditorCommands, SelectionBoundsKeepTheirMinimumGap)
{
    struct Case
    {
        const char* name;
        double sourceSeconds; // 0: no source
        double sourceRate;
        float start, end;
        const char* id;
        double value;
        float expected;
    };

    const Case cases[] {
        { "start past end, 1 s at 48 kHz: gap capped at 1 %", 1.0, 48000.0, 0.0f, 0.5f, "start", 0.9, 0.49f },
        { "end before start, 10 s at 44.1 kHz: 20 ms gap", 10.0, 44100.0, 0.0f, 0.5f, "end", 0.001, 0.002f },
        { "no source: gap 0.001", 0.0, 44100.0, 0.0f, 0.5f, "start", 0.9, 0.499f },
        { "negative start", 1.0, 48000.0, 0.3f, 0.5f, "start", -0.2, 0.0f },
        { "end beyond 1", 1.0, 48000.0, 0.3f, 0.5f, "end", 1.7, 1.0f },
        { "end against start near 1", 1.0, 48000.0, 0.9999f, 1.0f, "end", 0.2, 1.0f },
        { "start inside the allowed range", 1.0, 48000.0, 0.1f, 0.5f, "start", 0.25, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;

        if (c.sourceSeconds > 0.0)
            h.installSource (c.sourceSeconds, c.sourceRate);

        // Both bounds are placed through the processor, so the call to changeParameter is the one
        // editor change in each case.
        h.processor.setValue ("start", c.start);
        h.processor.setValue ("end", c.end);
        h.editor->changeParameter (c.id, c.value);

        EXPECT_NEAR (h.value (c.id), c.expected, 1.0e-6);
    }
}

// A new processor has a tempo of 140. The refused set must leave it there, and the same command
// must work as soon as the host stops supplying a tempo.
TEST (EditorCommands, FallbackTempoIsLockedWhileTheHostSuppliesATempo)
{
    EditorHarness h;

    h.processor.hostTempo = true;
    h.send (R"({"type":"set","id":"tempo","value":100})");
    EXPECT_EQ (h.value ("tempo"), 140.0f);

    h.processor.hostTempo = false;
    h.send (R"({"type":"set","id":"tempo","value":100})");
    EXPECT_EQ (h.value ("tempo"), 100.0f);
}

// Every control of all three patterns is first set to 2, which is none of the values the reset
// should give (6, 1, 30, 60 and 0). A control that was missed, or one reset in the wrong pattern,
// therefore shows up.
TEST (EditorCommands, ResetRestoresOnlyTheCurrentPatternsControls)
{
    EditorHarness h;
    const juce::StringArray controls { "repeats", "division", "build", "acceleration", "rhythm" };

    for (auto prefix : { "straight.", "roll.", "syncopated." })
        for (auto& control : controls)
            h.processor.setValue (prefix + control, 2.0f);

    // Pattern 1 is the one whose controls start with "roll.", so these are the ones the reset must
    // touch. The tempo and the selection's end are moved too, to show that they survive it.
    h.processor.setValue ("pattern", 1.0f);
    h.processor.setValue ("tempo", 90.0f);
    h.processor.setValue ("end", 0.6f);

    h.send (R"({"type":"reset"})");

    EXPECT_EQ (h.value ("roll.repeats"), 6.0f);
    EXPECT_EQ (h.value ("roll.division"), 1.0f);
    EXPECT_EQ (h.value ("roll.build"), 30.0f);
    EXPECT_EQ (h.value ("roll.acceleration"), 60.0f);
    EXPECT_EQ (h.value ("roll.rhythm"), 0.0f);

    for (auto prefix : { "straight.", "syncopated." })
        for (auto& control : controls)
            EXPECT_EQ (h.value (prefix + control), 2.0f) << prefix << control;

    EXPECT_EQ (h.value ("pattern"), 1.0f);
    EXPECT_EQ (h.value ("tempo"), 90.0f);
    EXPECT_NEAR (h.value ("end"), 0.6f, 1.0e-6);
}

// Widths are held between 612 and 1020, and the height follows the 680 by 350 shape: 612 * 350 /
// 680 = 315 and 1020 * 350 / 680 = 525.
TEST (EditorCommands, ResizeAsksForASizeWithinTheLimitsAtTheDesignRatio)
{
    struct Case
    {
        juce::var width;
        int w, h;
    };

    const Case cases[] {
        { 500, 612, 315 },
        { 4000.0, 1020, 525 },
        { 700.5, 700, 360 },
        { 680, 680, 350 },
        { 1020, 1020, 525 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width.toString());
        EditorHarness h;
        h.send (object ({ { "type", "resize" }, { "width", c.width } }));

        EXPECT_EQ (h.editor->getWidth(), c.w);
        // The height may be off by a pixel because it is rounded: a width of 700 gives 360.3.
        EXPECT_NEAR (h.editor->getHeight(), c.h, 1);
    }
}

// Arming the capture discards the installed source: the version goes up by one, the stage returns
// to waiting and the editor holds no samples.
TEST (EditorCommands, CaptureIsArmedUnlessAFileIsLoading)
{
    EditorHarness h;
    h.installSource (1.0);
    // Read after the source is installed, so the one step counted below belongs to the capture.
    const auto version = h.processor.sourceVersion.load();

    h.send (R"({"type":"capture"})");

    EXPECT_EQ (h.processor.sourceVersion.load(), version + 1);
    EXPECT_EQ (h.processor.stage.load(), PlinketProcessor::stageWaiting);
    EXPECT_EQ (h.editor->getSource().audio.getNumSamples(), 0);
}

namespace
{
// Wraps a payload in the envelope of a page event. The payload is pasted in as text, so a test can
// nest or pad it freely and the editor has to parse the result.
juce::String pageMessage (const juce::String& payloadJson)
{
    return R"({"eventId":"plinketCommand","payload":)" + payloadJson + "}";
}

juce::String setMessage (const char* id, int value)
{
    return pageMessage (R"({"type":"set","id":")" + juce::String (id) + R"(","value":)" + juce::String (value) + "}");
}
} // namespace

// Sets of one parameter in a row merge in the queue, so the last value wins and the host sees a
// single gesture. The limit is checked after every post, since a check after the loop would miss a
// queue that had grown too long in between.
TEST (EditorPageMessages, AFloodOfSetsCostsOneChangeAndOneTickAndHoldsNoMoreThanTheQueue)
{
    EditorHarness h;
    h.send (R"({"type":"ready"})");
    HostLog host (h.processor);
    h.clearEvents();

    for (int i = 0; i < 20000; ++i)
    {
        h.post (setMessage ("tempo", 40 + i % 200));
        ASSERT_LE (h.editor->getQueuedCommandCount(), CommandQueue::capacity);
    }

    h.tick();

    // The values cycle from 40 to 239, and the last one is 40 + 199 = 239.
    EXPECT_EQ (h.value ("tempo"), 40.0f + 19999 % 200);
    EXPECT_EQ (host.entries, (std::vector<juce::String> { "begin tempo", "set tempo", "end tempo" }));
    EXPECT_EQ (h.count ("plinketTransport"), 1);
}

// Only a repeated value merges: gestures, and sets of different parameters
// in turn (whose bounds depend on one another), all run in order.
TEST (EditorPageMessages, AFloodOfGesturesRunsEveryGestureInOrder)
{
    EditorHarness h;
    h.installSource (1.0);
    HostLog host (h.processor);
    std::vector<juce::String> expected;
    const char* ids[] { "roll.build", "straight.acceleration", "tempo" };

    // Each round posts four messages for one of three parameters. Its two sets are adjacent and
    // merge, so the host should log three entries a round, 1800 in all.
    for (int round = 0; round < 600; ++round)
    {
        const auto* id = ids[round % 3];
        h.post (pageMessage (R"({"type":"begin","id":")" + juce::String (id) + "\"}"));
        h.post (setMessage (id, 50));
        h.post (setMessage (id, 60 + round % 3));
        h.post (pageMessage (R"({"type":"end","id":")" + juce::String (id) + "\"}"));
        ASSERT_LE (h.editor->getQueuedCommandCount(), CommandQueue::capacity);

        for (const auto* step : { "begin ", "set ", "end " })
            expected.push_back (step + juce::String (id));
    }

    h.tick();
    EXPECT_EQ (host.entries, expected);
    // The second set of each round carries 60, 61 or 62 depending on the parameter. Finding these
    // values shows that the earlier 50 did not win the merge.
    EXPECT_EQ (h.value ("roll.build"), 60.0f);
    EXPECT_EQ (h.value ("straight.acceleration"), 61.0f);
    EXPECT_EQ (h.value ("tempo"), 62.0f);

    // Selection bounds dragged together: each is checked against the other
    // as it was when the page sent it.
    h.processor.setValue ("start", 0.0f);
    h.processor.setValue ("end", 0.5f);
    // The first end of 0.7 makes room for the start of 0.6. If it were dropped in favour of the
    // later 0.8, start would be checked against 0.5 and stop at 0.49, given the 0.01 gap of a 1 s
    // source.
    h.post (pageMessage (R"({"type":"set","id":"end","value":0.7})"));
    h.post (pageMessage (R"({"type":"set","id":"start","value":0.6})"));
    h.post (pageMessage (R"({"type":"set","id":"end","value":0.8})"));
    h.tick();

    EXPECT_NEAR (h.value ("start"), 0.6f, 1.0e-6);
    EXPECT_NEAR (h.value ("end"), 0.8f, 1.0e-6);
}

TEST (EditorPageMessages, OversizedOrDeeplyNestedMessagesChangeNothing)
{
    // Builds balanced nested arrays, so that depth alone, and not broken syntax, is the reason for
    // a refusal.
    const auto deep = [] (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    };

    // The first three would set the tempo to 90 if they were accepted. The one with 40 levels is
    // short, so it tests the depth limit by itself, while the one with 100000 letters is flat and
    // tests the length. The last is nothing but opening brackets.
    const juce::String hostile[] {
        pageMessage (R"({"type":"set","id":"tempo","value":90,"x":)" + deep (60000) + "}"),
        pageMessage (R"({"type":"set","id":"tempo","value":90,"x":)" + deep (40) + "}"),
        pageMessage (R"({"type":"set","id":"tempo","value":90,"x":")" + juce::String::repeatedString ("x", 100000) + "\"}"),
        juce::String::repeatedString ("[", 300000),
    };

    // One editor receives all four messages, so each also has to leave it able to handle the next.
    EditorHarness h;
    HostLog host (h.processor);

    for (const auto& text : hostile)
        h.post (text);

    h.tick();
    EXPECT_TRUE (host.entries.empty());
    EXPECT_EQ (h.value ("tempo"), 140.0f);

    // The page goes on being heard.
    h.post (setMessage ("tempo", 90));
    // The value is the same 90 as in the refused messages, so it was their extra member that kept
    // them out.
    h.tick();
    EXPECT_EQ (h.value ("tempo"), 90.0f);
}
