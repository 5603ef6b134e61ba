/*
 * Checks how the processor records one second of input and which transport, tempo and metre it
 * takes from the host. A test sets the fake play head, runs blocks through the processor and reads
 * its atomics; a finished recording is read back through sourceSnapshot(). The stage moves from
 * waiting to capturing when a block sees the transport start, and to ready once a second is
 * stored. Because the processor learns of transport changes only through blocks, a stop needs a
 * block of its own before the next start can count.
 */
#include "ProcessorFixture.h"

namespace
{

using Capture = ProcessorFixture;

/** Feeds blocks whose samples count up from `first`, so a captured sample tells
    where in the stream it came from; channel 1 carries the negated value. */
void feedCounting (ProcessorFixture& fixture, int blocks, int& first)
{
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, ProcessorFixture::blockSize);

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // Floats hold whole numbers exactly up to 2^24, so counts near 48000 can be compared
            // with EXPECT_EQ.
            block.setSample (0, i, (float) (first + i));
            block.setSample (1, i, -(float) (first + i));
        }

        fixture.process (block);
        // The caller's counter moves on, so successive calls form one unbroken stream.
        first += block.getNumSamples();
    }
}

TEST_F (Capture, OneSecondAtHostRateAcrossBlocks)
{
    runBlock(); // the host's stopped transport is known before arming
    processor.armCapture();
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);
    const auto armedVersion = processor.sourceVersion.load();

    runBlock(); // transport still stopped: nothing starts
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);

    setPlaying (true);
    int first = 0;
    feedCounting (*this, 1, first);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
    EXPECT_FLOAT_EQ (processor.captureProgress.load(), 512.0f / 48000.0f);

    feedCounting (*this, 93, first); // 94 × 512 = 48128 > 48000
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageReady);
    // The last block brings 128 samples more than fit; they are dropped and progress ends at
    // exactly 1.
    EXPECT_FLOAT_EQ (processor.captureProgress.load(), 1.0f);
    // Arming, starting and recording leave the version alone; it rises once, when the finished
    // source is published.
    EXPECT_EQ (processor.sourceVersion.load(), armedVersion + 1);

    const auto source = processor.sourceSnapshot();
    EXPECT_EQ (source.version, armedVersion + 1);
    EXPECT_EQ (source.name, "Captured audio");
    EXPECT_DOUBLE_EQ (source.sampleRate, 48000.0);
    ASSERT_EQ (source.audio.getNumChannels(), 2);
    ASSERT_EQ (source.audio.getNumSamples(), 48000);

    // Covers both ends and the joint between the first two blocks, 511 and 512, where a wrong
    // write offset would show.
    for (int i : { 0, 1, 511, 512, 30000, 47999 })
    {
        EXPECT_EQ (source.audio.getSample (0, i), (float) i) << i;
        EXPECT_EQ (source.audio.getSample (1, i), -(float) i) << i;
    }
}

TEST_F (Capture, PassesInputThroughUnchanged)
{
    processor.armCapture();
    setPlaying (true);
    const auto output = runBlock (0.3f);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
    // No sample exceeds 0.3 in size and the lowest on channel 1 is 0.3 too, so that channel is
    // constant at the input level.
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.3f);
    EXPECT_EQ (output.findMinMax (1, 0, blockSize).getStart(), 0.3f);
}

TEST_F (Capture, TransportStopAbandonsAndRestartBeginsAgain)
{
    processor.armCapture();
    setPlaying (true);
    // The abandoned take is louder than the later one, so any leftover would lift the final
    // magnitude above 0.25.
    runSamples (24000, 0.5f);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);

    setPlaying (false);
    runBlock();
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);
    EXPECT_EQ (processor.captureProgress.load(), 0.0f);

    setPlaying (true);
    runBlock (0.25f);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
    EXPECT_FLOAT_EQ (processor.captureProgress.load(), 512.0f / 48000.0f);
    // The block after the restart already recorded 512 samples, so this completes the second
    // exactly.
    runSamples (48000 - 512, 0.25f);

    const auto source = processor.sourceSnapshot();
    ASSERT_EQ (source.audio.getNumSamples(), 48000);
    EXPECT_EQ (source.audio.getSample (0, 0), 0.25f); // nothing left of the abandoned half
    EXPECT_EQ (source.audio.getMagnitude (0, 48000), 0.25f);
}

TEST_F (Capture, ArmingWhilePlayingWaitsForTheNextStart)
{
    setPlaying (true);
    runSamples (48000); // a fresh instance captures on the first start
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageReady);

    // The transport is already rolling here, and only a change from stopped to playing starts a
    // capture.
    processor.armCapture();
    runSamples (4096);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);

    setPlaying (false);
    // Without this block the processor would never see the stop, and the play state would look
    // unbroken.
    runBlock();
    setPlaying (true);
    runBlock();
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
}

TEST_F (Capture, HostWithoutPositionStartsOnTheNextBlock)
{
    head.hasPosition = false;
    processor.setValue ("tempo", 97.0f);
    // With no position from the host, a block alone starts nothing; the capture has to be armed
    // first.
    runBlock();
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);

    processor.armCapture();
    runBlock (0.1f);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
    EXPECT_FALSE (processor.hostTransport.load());
    EXPECT_FALSE (processor.hostTempo.load());
    // Without a host tempo the "tempo" parameter supplies the bpm.
    EXPECT_DOUBLE_EQ (processor.bpm.load(), 97.0);

    runSamples (48000);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageReady);
}

TEST_F (Capture, NoPlayHeadAtAllCountsAsNoPosition)
{
    processor.setPlayHead (nullptr);
    processor.armCapture();
    runBlock();
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
    EXPECT_FALSE (processor.hostTransport.load());
}

TEST_F (Capture, MonoInputFillsEveryCaptureChannel)
{
    processor.armCapture();
    setPlaying (true);

    // Runs 94 blocks, as 93 would give only 47616 samples. The third argument makes each block one
    // channel wide while the layout stays stereo.
    for (int done = 0; done < 48000; done += blockSize)
        runBlock (0.75f, blockSize, 1);

    const auto source = processor.sourceSnapshot();
    ASSERT_EQ (source.audio.getNumChannels(), 2);
    EXPECT_EQ (source.audio.getSample (1, 100), 0.75f);
}

TEST_F (Capture, MonoLayoutCapturesOneChannel)
{
    // With no play head the armed capture begins on the next block, so the test needs no
    // transport.
    processor.setPlayHead (nullptr);
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    // Preparing again after the layout change lets the processor set up for one channel.
    processor.prepareToPlay (rate, blockSize);
    processor.armCapture();

    for (int done = 0; done < 48000; done += blockSize)
        runBlock (0.5f, blockSize, 1);

    const auto source = processor.sourceSnapshot();
    EXPECT_EQ (source.audio.getNumChannels(), 1);
    EXPECT_EQ (source.audio.getNumSamples(), 48000);
}

TEST_F (Capture, PrepareDuringCaptureFallsBackAndResizes)
{
    processor.armCapture();
    setPlaying (true);
    runSamples (4096);
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);

    // Preparing drops the unfinished take, and from here a second means 44100 samples instead of
    // 48000.
    processor.prepareToPlay (44100.0, blockSize);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);
    EXPECT_DOUBLE_EQ (processor.hostSampleRate.load(), 44100.0);

    runBlock(); // the transport keeps playing, so the next start is needed
    setPlaying (false);
    runBlock();
    setPlaying (true);
    runSamples (44100);

    const auto source = processor.sourceSnapshot();
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageReady);
    EXPECT_EQ (source.audio.getNumSamples(), 44100);
    EXPECT_DOUBLE_EQ (source.sampleRate, 44100.0);
}

TEST_F (Capture, StartAfterAnEmptyReplacementRecordsOneSecond)
{
    // A completed capture leaves the previous source (here: none, 0 samples) in
    // the capture buffer; the next automatic start must still record a second.
    setPlaying (true);
    runSamples (48000);
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageReady);

    processor.replaceSource ({}, false);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);

    setPlaying (false);
    runBlock();
    setPlaying (true);
    // 93 blocks are 384 samples short of a second, so the capture must still be running; one more
    // block completes it. A capture sized from the empty source would have ended long before.
    runSamples (47616);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
    runSamples (512);
    EXPECT_EQ (processor.stage.load(), PlinketProcessor::stageReady);
    EXPECT_EQ (processor.sourceSnapshot().audio.getNumSamples(), 48000);
}

TEST_F (Capture, NonFiniteInputNeverLeavesTheProcessor)
{
    processor.armCapture();
    setPlaying (true);
    runBlock (std::numeric_limits<float>::quiet_NaN());
    // Together with the NaN block this is more than a second, so the capture completes and
    // contains both kinds of bad value.
    runSamples (48000, std::numeric_limits<float>::infinity());

    const auto source = processor.sourceSnapshot();
    ASSERT_EQ (source.audio.getNumSamples(), 48000);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 48000; i += 97)
            ASSERT_EQ (source.audio.getSample (channel, i), 0.0f);
}

struct TempoCase
{
    // Empty stands for a host that gives a position without a tempo.
    juce::Optional<double> hostTempo;
    double expectedBpm;
    // Whether the host's tempo is taken, as reported by the hostTempo flag.
    bool used;
};

TEST_F (Capture, HostTempoWithinTwentyToFourHundredIsUsed)
{
    processor.setValue ("tempo", 111.0f);
    // Both limits are inclusive: 20.0 and 400.0 are taken, while 19.9 and 400.5 fall back to the
    // 111 set above, as do NaN, infinity and a missing tempo.
    const TempoCase cases[] = {
        { 19.9, 111.0, false },
        { 20.0, 20.0, true },
        { 400.0, 400.0, true },
        { 400.5, 111.0, false },
        { std::numeric_limits<double>::quiet_NaN(), 111.0, false },
        { std::numeric_limits<double>::infinity(), 111.0, false },
        { {}, 111.0, false },
        { 128.5, 128.5, true },
    };

    for (const auto& c : cases)
    {
        head.tempo = c.hostTempo;
        runBlock();
        EXPECT_DOUBLE_EQ (processor.bpm.load(), c.expectedBpm);
        EXPECT_EQ (processor.hostTempo.load(), c.used);
        // A rejected tempo does not make the position as a whole count as missing.
        EXPECT_TRUE (processor.hostTransport.load());
        EXPECT_DOUBLE_EQ (processor.settings().bpm, c.expectedBpm);
    }
}

TEST_F (Capture, OutOfRangeMetreKeepsThePreviousOne)
{
    // The order matters, as a refused metre leaves the last accepted one in place. 3/4 survives
    // four refusals, and -2/4 at the end leaves 1/1. A metre is taken or refused as a pair: 5/0
    // does not bring in the 5.
    const std::tuple<int, int, int, int> cases[] = {
        // numerator, denominator, expected numerator, expected denominator
        { 3, 4, 3, 4 }, { 0, 4, 3, 4 }, { 4, 64, 3, 4 }, { 33, 4, 3, 4 },
        { 5, 0, 3, 4 }, { 32, 32, 32, 32 }, { 1, 1, 1, 1 }, { -2, 4, 1, 1 },
    };

    for (const auto& [numerator, denominator, expectedNumerator, expectedDenominator] : cases)
    {
        head.meter = juce::AudioPlayHead::TimeSignature { numerator, denominator };
        runBlock();
        EXPECT_EQ (processor.meterNumerator.load(), expectedNumerator) << numerator << "/" << denominator;
        EXPECT_EQ (processor.meterDenominator.load(), expectedDenominator) << numerator << "/" << denominator;
    }
}

} // namespace
