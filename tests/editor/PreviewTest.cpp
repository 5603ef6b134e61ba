/*
 * Checks what the two audition buttons play by running the processor's audio callback and reading
 * the samples that come out. sourceListen plays the selected word with short fades, and listen
 * plays the rendered lead-in as it is. Both need a current render, so tests let the editor settle
 * first. A constant source makes the fade gains readable straight from the output.
 */
#include "EditorHarness.h"

namespace
{
/** A source holding the constant 0.5, so every word sample is 0.5 before fading. */
plinket::Source flatSource (int samples)
{
    // The rate equals the one Prepared gives the host, so no resampling disturbs the constant.
    plinket::Source source;
    source.sampleRate = 48000.0;
    source.audio.setSize (1, samples);
    juce::FloatVectorOperations::fill (source.audio.getWritePointer (0), 0.5f, samples);
    return source;
}

/** Plays the processor's audition into silent blocks and returns what came out. */
std::vector<float> playOut (PlinketProcessor& processor, int samples)
{
    std::vector<float> out;
    juce::MidiBuffer midi;

    // Whole blocks of 512 are processed and the surplus is cut off: asking for 1000 samples runs
    // two blocks, 1024 samples. The audition has then moved past what is returned.
    while ((int) out.size() < samples)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        processor.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }

    out.resize ((size_t) samples);
    return out;
}

struct Prepared
{
    Prepared (int sourceSamples, float start, float end)
    {
        h.processor.prepareToPlay (48000.0, 512);
        h.processor.replaceSource (flatSource (sourceSamples), true);
        // The selection is set after the source, so it holds whatever replacing the source does to
        // it, and before settle, so the render uses it.
        h.processor.setValue ("start", start);
        h.processor.setValue ("end", end);
        h.settle();
    }

    EditorHarness h;
};
} // namespace

TEST (EditorPreview, WordEndsAreFadedOverFiveMillisecondsOrHalfTheWord)
{
    {
        SCOPED_TRACE ("1000 samples: 240-sample fades");
        // Start and end are fractions, so 0.1 of 10000 samples makes a word of 1000. At 48000 Hz,
        // 5 ms is 240 samples, less than half the word.
        Prepared p (10000, 0.5f, 0.6f);
        ASSERT_EQ (p.h.editor->getOutput().word.getNumSamples(), 1000);
        p.h.send (R"({"type":"sourceListen"})");
        const auto out = playOut (p.h.processor, 1000);

        EXPECT_EQ (out[0], 0.0f);
        // Sample i has the gain i / 240, so sample 120 is at one half: 0.5 * 0.5 = 0.25.
        EXPECT_NEAR (out[120], 0.25f, 1.0e-3);
        EXPECT_NEAR (out[239], 0.5f * 239.0f / 240.0f, 1.0e-3);
        EXPECT_EQ (out[240], 0.5f);
        // Towards the end the gain is (1000 - i) / 240. Sample 760 is the last at full level, and
        // sample 999 ends one step above zero, not at zero.
        EXPECT_EQ (out[760], 0.5f);
        EXPECT_NEAR (out[999], 0.5f / 240.0f, 1.0e-4);
    }
    {
        SCOPED_TRACE ("3 samples: one-sample fades");
        // 0.0001 of 30000 samples is 3. Half of that, rounded down, is a fade of one sample, which
        // silences the first and leaves the last at full level.
        Prepared p (30000, 0.5f, 0.5001f);
        ASSERT_EQ (p.h.editor->getOutput().word.getNumSamples(), 3);
        p.h.send (R"({"type":"sourceListen"})");
        const auto out = playOut (p.h.processor, 4);

        EXPECT_EQ (out[0], 0.0f);
        EXPECT_EQ (out[1], 0.5f);
        EXPECT_EQ (out[2], 0.5f);
        EXPECT_EQ (out[3], 0.0f);
    }
    {
        SCOPED_TRACE ("1 sample: no fade");
        // Equal start and end still give one sample. Half of one rounds down to no fade; a fade of
        // even one sample would have silenced the whole word.
        Prepared p (30000, 0.5f, 0.5f);
        ASSERT_EQ (p.h.editor->getOutput().word.getNumSamples(), 1);
        p.h.send (R"({"type":"sourceListen"})");
        const auto out = playOut (p.h.processor, 2);

        EXPECT_EQ (out[0], 0.5f);
        EXPECT_EQ (out[1], 0.0f);
    }
}

TEST (EditorPreview, ListenTogglesAndEitherButtonOnlyStops)
{
    EditorHarness h;
    h.processor.prepareToPlay (48000.0, 512);
    h.installSource (1.0);
    h.send (R"({"type":"ready"})");

    h.send (R"({"type":"listen"})");
    EXPECT_TRUE (h.processor.playing.load());
    EXPECT_FALSE ((bool) h.lastState()["sourcePreview"]);

    // The lead-in plays unfaded: what comes out is the rendered buffer itself.
    const auto& leadIn = h.editor->getOutput().audio;
    const auto out = playOut (h.processor, 2048);
    // 97 does not divide the block size of 512, so the checks fall at changing places within the
    // blocks.
    for (int i = 0; i < 2048; i += 97)
        ASSERT_EQ (out[(size_t) i], leadIn.getSample (0, i)) << i;

    // While something plays, the other button stops it and does not switch over, so sourcePreview
    // still describes the lead-in.
    h.send (R"({"type":"sourceListen"})");
    EXPECT_FALSE (h.processor.playing.load());
    EXPECT_FALSE ((bool) h.lastState()["sourcePreview"]);

    // Now nothing plays, so the same message starts the word.
    h.send (R"({"type":"sourceListen"})");
    EXPECT_TRUE (h.processor.playing.load());
    EXPECT_TRUE ((bool) h.lastState()["sourcePreview"]);
    EXPECT_TRUE ((bool) h.lastEvent ("plinketTransport")["playing"]);

    h.send (R"({"type":"listen"})");
    EXPECT_FALSE (h.processor.playing.load());
    EXPECT_TRUE ((bool) h.lastState()["sourcePreview"]); // tells what was started last
}

TEST (EditorPreview, NothingPlaysWithoutACurrentResult)
{
    EditorHarness h;
    h.processor.prepareToPlay (48000.0, 512);

    h.send (R"({"type":"listen"})");
    EXPECT_FALSE (h.processor.playing.load());

    h.installSource (1.0);
    // The old render no longer matches the inputs, so it must not be played in place of the new
    // one.
    h.send (R"({"type":"set","id":"straight.repeats","value":4})"); // render now pending
    h.send (R"({"type":"listen"})");
    EXPECT_FALSE (h.processor.playing.load());
}

TEST (EditorPreview, ChangingTheSelectionStopsTheAuditionAtTheNextTick)
{
    EditorHarness h;
    h.processor.prepareToPlay (48000.0, 512);
    h.installSource (1.0);
    h.send (R"({"type":"listen"})");
    ASSERT_TRUE (h.processor.playing.load());

    // Set directly on the processor, without a message, so the editor can learn of it only from
    // the tick that follows.
    h.processor.setValue ("end", 0.3f);
    h.tick();
    EXPECT_FALSE (h.processor.playing.load());
}
