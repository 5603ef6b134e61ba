// An LV2 host sends the transport as a time position only when it changes, and
// JUCE's LV2 wrapper hands it to the processor for that one block. The
// processor keeps it until the next one, so tempo, metre and transport follow
// the host between changes.

#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{

/** JUCE's LV2 play head: a position in the block that brought one, none in the others. */
struct OneBlockPlayHead final : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        return std::exchange (pending, juce::nullopt);
    }

    mutable juce::Optional<PositionInfo> pending;
};

juce::AudioPlayHead::PositionInfo position (bool playing, double bpm, int numerator, int denominator)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    return info;
}

class Lv2Position : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        processor = std::make_unique<PlinketProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        processor->setPlayHead (&head);
        processor->prepareToPlay (48000.0, 512);
        processor->setValue ("tempo", 111.0f);
    }

    void TearDown() override { processor->setPlayHead (nullptr); }

    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->processBlock (block, midi);
        }
    }

    OneBlockPlayHead head;
    std::unique_ptr<PlinketProcessor> processor;
    juce::MidiBuffer midi;
};

TEST_F (Lv2Position, TempoMetreAndTransportHoldUntilTheHostSendsTheNext)
{
    runBlocks (3);
    EXPECT_DOUBLE_EQ (processor->bpm.load(), 111.0) << "before any position: the fallback tempo";
    EXPECT_FALSE (processor->hostTempo.load());
    EXPECT_FALSE (processor->hostTransport.load());

    struct Step { bool playing; double bpm; int numerator, denominator; int stage; };
    const Step steps[] = {
        { true, 100.0, 3, 4, PlinketProcessor::stageCapturing },  // the transport starts: a capture begins
        { true, 150.0, 7, 8, PlinketProcessor::stageCapturing },  // a tempo change while it rolls does not restart it
        { false, 90.0, 6, 8, PlinketProcessor::stageWaiting },    // the transport stops: the capture is given up
    };

    for (const auto& step : steps)
    {
        head.pending = position (step.playing, step.bpm, step.numerator, step.denominator);
        runBlocks (1);
        runBlocks (20); // no position in these blocks

        EXPECT_DOUBLE_EQ (processor->bpm.load(), step.bpm);
        EXPECT_TRUE (processor->hostTempo.load());
        EXPECT_TRUE (processor->hostTransport.load());
        EXPECT_EQ (processor->meterNumerator.load(), step.numerator);
        EXPECT_EQ (processor->meterDenominator.load(), step.denominator);
        EXPECT_EQ (processor->stage.load(), step.stage);
        EXPECT_DOUBLE_EQ (processor->settings().bpm, step.bpm);
    }
}

TEST_F (Lv2Position, AnUnusableHostTempoFallsBackEvenWhileHeld)
{
    head.pending = position (true, 401.0, 4, 4);
    runBlocks (5);
    EXPECT_DOUBLE_EQ (processor->bpm.load(), 111.0);
    EXPECT_FALSE (processor->hostTempo.load());
    EXPECT_TRUE (processor->hostTransport.load());
}

} // namespace
