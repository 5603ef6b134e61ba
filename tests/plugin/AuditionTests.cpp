/*
 * Checks how the processor mixes an auditioned buffer over its live input, and what ends that
 * playback. A test typically hands a ramp to audition(), runs blocks of constant input and
 * compares the output with input plus ramp, since a ramp value tells its own position. `playing`
 * and `auditionProgress` are the state watched from outside: direct calls change them at once,
 * while a parameter change waits for the next block. The last test covers the source and selection
 * left by replaceSource().
 */
#include "ProcessorFixture.h"

namespace
{

using Audition = ProcessorFixture;

constexpr float input = 0.25f;

/** Expects block[offset + i] == input + audition[from + i] on every channel. */
void expectAuditionAt (const juce::AudioBuffer<float>& block, int offset, int from, int count, float step = 0.001f)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < count; ++i)
        {
            // The + 1 makes the very first ramp sample differ from plain input, and the sign flip
            // on channel 1 exposes swapped channels. With from = 512 and i = 0 the left expects
            // 0.25 + 0.513 = 0.763 and the right 0.25 - 0.513 = -0.263.
            const auto expected = input + (float) (from + i + 1) * step * (channel == 1 ? -1.0f : 1.0f);
            // A failed ASSERT leaves only this helper, so the calling test carries on with its
            // later checks.
            ASSERT_FLOAT_EQ (block.getSample (channel, offset + i), expected) << "channel " << channel << " sample " << offset + i;
        }
}

// Compares exactly, not within a float tolerance: where no audition sounds, the input must come
// through unaltered.
void expectInputOnly (const juce::AudioBuffer<float>& block, int offset, int count)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (block.getSample (channel, offset + i), input) << "channel " << channel << " sample " << offset + i;
}

TEST_F (Audition, PlaysOnceOverTheInputAcrossBlockEdges)
{
    processor.audition (rampBuffer (2, 1000), rate);
    EXPECT_TRUE (processor.playing.load());

    const auto first = runBlock (input);
    expectAuditionAt (first, 0, 0, 512);
    EXPECT_TRUE (processor.playing.load());
    EXPECT_FLOAT_EQ (processor.auditionProgress.load(), 0.512f);

    // The ramp has 1000 - 512 = 488 samples left, so it ends inside this block and the remaining
    // 24 samples are input alone.
    const auto second = runBlock (input);
    expectAuditionAt (second, 0, 512, 488);
    expectInputOnly (second, 488, 24);
    EXPECT_FALSE (processor.playing.load());
    // An audition that runs out keeps its progress at 1; stopAudition() sets it to 0 instead.
    EXPECT_EQ (processor.auditionProgress.load(), 1.0f);

    expectInputOnly (runBlock (input), 0, 512);
}

TEST_F (Audition, LoopWrapsInsideTheBlock)
{
    processor.setValue ("loop", 1.0f);
    processor.audition (rampBuffer (2, 1000), rate);

    runBlock (input);
    const auto second = runBlock (input);
    expectAuditionAt (second, 0, 512, 488);
    expectAuditionAt (second, 488, 0, 24);
    EXPECT_TRUE (processor.playing.load());
    // Progress counts within the current pass: 1024 samples played less one pass of 1000 leaves
    // 24, and 24 / 1000 = 0.024.
    EXPECT_FLOAT_EQ (processor.auditionProgress.load(), 0.024f);
}

TEST_F (Audition, ShortLoopRepeatsSeveralTimesInOneBlock)
{
    processor.setValue ("loop", 1.0f);
    processor.audition (rampBuffer (2, 100), rate);

    const auto block = runBlock (input);

    // Five whole passes fill samples 0 to 499, which a single wrap per block could not do; the
    // sixth pass gets the 12 samples up to 512.
    for (int start = 0; start < 500; start += 100)
        expectAuditionAt (block, start, 0, 100);

    expectAuditionAt (block, 500, 0, 12);
}

TEST_F (Audition, ParameterChangeStopsAtTheNextBlockButLoopDoesNot)
{
    processor.audition (rampBuffer (2, 48000), rate);
    runBlock (input);

    processor.setValue ("loop", 1.0f);
    runBlock (input);
    EXPECT_TRUE (processor.playing.load());

    for (const char* id : { "roll.build", "start", "end", "tempo", "pattern", "syncopated.rhythm" })
    {
        // The change made for the previous id ended its audition, so each id needs a fresh one.
        processor.audition (rampBuffer (2, 48000), rate);
        runBlock (input);
        ASSERT_TRUE (processor.playing.load()) << id;

        // Moves the value by one, or to 0 when that would pass 2: 0 becomes 1, while 2 would
        // become 3 and so goes to 0.
        processor.setValue (id, processor.value (id) + 1.0f > 2.0f ? 0.0f : processor.value (id) + 1.0f);
        EXPECT_TRUE (processor.playing.load()) << id << ": the request waits for the audio thread";
        // The whole block must be input, so the stop request has to be honoured before any
        // audition sample is mixed in.
        expectInputOnly (runBlock (input), 0, blockSize);
        EXPECT_FALSE (processor.playing.load()) << id;
    }
}

TEST_F (Audition, MonoBufferIsHeardOnBothChannels)
{
    processor.audition (rampBuffer (1, 1000), rate);
    const auto block = runBlock (input);

    for (int i : { 0, 100, 511 })
    {
        EXPECT_FLOAT_EQ (block.getSample (0, i), input + (float) (i + 1) * 0.001f);
        // Same sign as the left channel, because a one-channel ramp has no negated side.
        EXPECT_FLOAT_EQ (block.getSample (1, i), input + (float) (i + 1) * 0.001f);
    }
}

// The right ramp is the negated left, so a downmix of both would cancel to plain input and fail
// here.
TEST_F (Audition, StereoBufferOnMonoOutputPlaysItsLeftChannel)
{
    processor.audition (rampBuffer (2, 1000), rate);
    const auto block = runBlock (input, blockSize, 1);
    expectAuditionAt (block, 0, 0, blockSize);
}

TEST_F (Audition, SilentBlockReceivesACopy)
{
    processor.audition (rampBuffer (2, 1000), rate);
    juce::AudioBuffer<float> block (2, blockSize);
    // clear() also marks a JUCE buffer as cleared, a state in which JUCE's own mixing calls copy
    // instead of adding. Constant input of 0.25 never has that mark.
    block.clear();
    process (block);
    EXPECT_FLOAT_EQ (block.getSample (0, 9), 0.010f);
    EXPECT_FLOAT_EQ (block.getSample (1, 9), -0.010f);
}

TEST_F (Audition, RefusesBuffersForAnotherRateOrWithoutSamples)
{
    processor.audition (rampBuffer (2, 1000), 44100.0);
    EXPECT_FALSE (processor.playing.load());

    processor.audition (juce::AudioBuffer<float> (2, 0), rate);
    EXPECT_FALSE (processor.playing.load());

    // An offset of 0.05 Hz still counts as the same rate, while 0.2 Hz below is refused.
    processor.audition (rampBuffer (2, 1000), 48000.05);
    EXPECT_TRUE (processor.playing.load());

    // A refused buffer leaves the current audition playing.
    processor.audition (rampBuffer (2, 1000), 48000.2);
    // Comparisons with NaN are false, so a rate check that only looks for too large a difference
    // would let this through.
    processor.audition (rampBuffer (2, 1000), std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (processor.playing.load());
    expectAuditionAt (runBlock (input), 0, 0, blockSize);
}

TEST_F (Audition, StopAuditionAndReleaseResourcesSilenceIt)
{
    processor.audition (rampBuffer (2, 1000), rate);
    runBlock (input);
    processor.stopAudition();
    // No block has run since the call, so the flag drops at once, unlike after a parameter change.
    EXPECT_FALSE (processor.playing.load());
    EXPECT_EQ (processor.auditionProgress.load(), 0.0f);
    expectInputOnly (runBlock (input), 0, blockSize);

    processor.audition (rampBuffer (2, 1000), rate);
    processor.releaseResources();
    EXPECT_FALSE (processor.playing.load());
}

TEST_F (Audition, CaptureStartStopsIt)
{
    processor.audition (rampBuffer (2, 48000), rate);
    processor.armCapture();
    EXPECT_FALSE (processor.playing.load());

    // An armed processor still accepts an audition; the transport start then ends it within the
    // same block, before any of it is heard.
    processor.audition (rampBuffer (2, 48000), rate);
    setPlaying (true);
    expectInputOnly (runBlock (input), 0, blockSize);
    EXPECT_FALSE (processor.playing.load());
}

TEST_F (Audition, NonFiniteSamplesAreSilenced)
{
    auto buffer = rampBuffer (2, 1000);
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 4, -std::numeric_limits<float>::infinity());
    processor.audition (std::move (buffer), rate);

    const auto block = runBlock (input);
    // The bad sample counts as 0, leaving exactly the input, and its neighbours keep their ramp
    // values.
    EXPECT_EQ (block.getSample (0, 3), input);
    EXPECT_EQ (block.getSample (1, 4), input);
    EXPECT_FLOAT_EQ (block.getSample (0, 5), input + 0.006f);
}

TEST_F (Audition, ReplaceSourceResetsTheSelectionToAQuarterSecond)
{
    // The end is a quarter second as a fraction of the source, at most 1: 12000 / 96000 = 0.125,
    // 12000 / 4800 is capped at 1, and 11025 / 441000 = 0.025.
    const std::tuple<int, double, float> cases[] = {
        // samples, rate, expected end
        { 96000, 48000.0, 0.125f },
        { 4800, 48000.0, 1.0f },
        { 44100 * 10, 44100.0, 0.025f },
    };

    for (const auto& [samples, sourceRate, end] : cases)
    {
        // Set away from 0 so that the reset can be seen.
        processor.setValue ("start", 0.5f);
        processor.audition (rampBuffer (2, 1000), rate);
        const auto before = processor.sourceVersion.load();

        plinket::Source source;
        // The small step keeps the longest ramp, 441000 samples, at a peak of about 0.44.
        source.audio = rampBuffer (2, samples, 1.0e-6f);
        source.sampleRate = sourceRate;
        source.name = "phrase.wav";
        processor.replaceSource (std::move (source), true);

        EXPECT_EQ (processor.value ("start"), 0.0f);
        EXPECT_FLOAT_EQ (processor.value ("end"), end) << samples;
        EXPECT_FALSE (processor.playing.load());
        EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageReady);
        EXPECT_EQ (processor.sourceVersion.load(), before + 1);

        const auto snapshot = processor.sourceSnapshot();
        EXPECT_EQ (snapshot.name, "phrase.wav");
        EXPECT_EQ (snapshot.audio.getNumSamples(), samples);
        EXPECT_DOUBLE_EQ (snapshot.sampleRate, sourceRate);
    }

    processor.setValue ("start", 0.5f);
    // With false as the second argument the selection stays as it was, and an empty source puts
    // the stage back to waiting.
    processor.replaceSource ({}, false);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);
    EXPECT_EQ (processor.value ("start"), 0.5f);
    EXPECT_EQ (processor.sourceSnapshot().audio.getNumSamples(), 0);
}

} // namespace
