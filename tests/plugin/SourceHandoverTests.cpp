// The source is shared, never copied under the callback lock: whoever holds it
// keeps exactly what it was, and the audio thread, which replaces it when a
// capture completes, never drops the last reference to the one it replaces.

#include "AllocationGuard.h"
#include "ProcessorFixture.h"

namespace
{

using SourceHandover = ProcessorFixture;

plinket::Source loadedSource (float step)
{
    plinket::Source source;
    source.audio = rampBuffer (2, 96000, step);
    source.sampleRate = ProcessorFixture::rate;
    source.name = "Loaded";
    return source;
}

/** Arms a capture and plays it to the end with `input` on every channel. */
long captureWith (ProcessorFixture& fixture, float input)
{
    fixture.setPlaying (false);
    fixture.runBlock();
    fixture.processor.armCapture();
    fixture.setPlaying (true);

    long heapCalls = 0;

    for (int blocks = 0; blocks < 1000 && fixture.processor.stage.load() != PlinketProcessor::stageReady; ++blocks)
    {
        juce::AudioBuffer<float> block (2, ProcessorFixture::blockSize);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), input, block.getNumSamples());

        AllocationGuard guard;
        fixture.process (block);
        heapCalls += guard.count();
    }

    return heapCalls;
}

TEST_F (SourceHandover, ACaptureThatReplacesTheOnlyReferenceLeavesItsReleaseToAnotherThread)
{
    processor.replaceSource (loadedSource (0.001f), false);
    std::weak_ptr<const plinket::Source> loaded = processor.sharedSource();
    ASSERT_FALSE (loaded.expired());

    // Nothing outside the processor holds the loaded source now.
    EXPECT_EQ (captureWith (*this, 0.25f), 0) << "the audio thread allocated or freed";
    EXPECT_FALSE (loaded.expired()) << "the audio thread dropped the last reference";

    // The next call on another thread that takes the lock lets it go.
    const auto captured = processor.sharedSource();
    EXPECT_TRUE (loaded.expired());
    ASSERT_NE (captured, nullptr);
    EXPECT_EQ (captured->name, "Captured audio");
    EXPECT_EQ (captured->audio.getSample (1, 47999), 0.25f);
}

TEST_F (SourceHandover, AHeldSourceStaysAsItWasWhateverReplacesIt)
{
    const std::pair<const char*, std::function<void()>> replacements[] = {
        { "a capture", [this] { captureWith (*this, 0.5f); } },
        { "another source", [this] { processor.replaceSource (loadedSource (0.002f), false); } },
        { "no source", [this] { processor.replaceSource ({}, false); } },
    };

    for (const auto& [what, replace] : replacements)
    {
        processor.replaceSource (loadedSource (0.001f), false);
        const auto held = processor.sharedSource();
        ASSERT_NE (held, nullptr);

        replace();
        // A second capture records into fresh memory, never into a source someone holds.
        captureWith (*this, -0.75f);

        EXPECT_EQ (held->name, "Loaded") << what;
        EXPECT_EQ (held->audio.getNumSamples(), 96000) << what;

        for (int i : { 0, 47999, 95999 })
        {
            EXPECT_FLOAT_EQ (held->audio.getSample (0, i), (float) (i + 1) * 0.001f) << what << " at " << i;
            EXPECT_FLOAT_EQ (held->audio.getSample (1, i), -(float) (i + 1) * 0.001f) << what << " at " << i;
        }

        EXPECT_EQ (processor.sharedSource()->audio.getSample (0, 100), -0.75f) << what;
    }
}

TEST_F (SourceHandover, NoSourceIsSharedWhileThereIsNone)
{
    EXPECT_EQ (processor.sharedSource(), nullptr);

    processor.replaceSource (loadedSource (0.001f), false);
    EXPECT_NE (processor.sharedSource(), nullptr);

    // Armed: the loaded source no longer counts, as for the snapshot.
    processor.armCapture();
    EXPECT_EQ (processor.sharedSource(), nullptr);
    EXPECT_EQ (processor.sourceSnapshot().audio.getNumSamples(), 0);
}

} // namespace
