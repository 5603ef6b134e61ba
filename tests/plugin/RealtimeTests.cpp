#include "AllocationGuard.h"
#include "ProcessorFixture.h"

#include <vector>

namespace
{

using RealtimeSafety = ProcessorFixture;

std::vector<int>* volatile escaped = nullptr;

TEST (AllocationGuardCheck, SeesAllocationsOnItsThread)
{
    if (! AllocationGuard::isCounting())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    AllocationGuard guard;
    escaped = new std::vector<int> (100);
    delete escaped;
    EXPECT_GE (guard.count(), 4); // the vector, its storage, and both frees
}

// Every processBlock path that moves buffers around: capture start, capture
// completion (the buffers swap), audition, loop wrap, stop on a parameter
// change, natural end, and a capture abandoned by the transport. Under the
// normal build the guard counts heap traffic on this thread; under the
// RealtimeSanitizer build the nonblocking audio path aborts on it instead.
TEST_F (RealtimeSafety, ProcessBlockNeverAllocatesOrFrees)
{
    juce::AudioBuffer<float> block (2, blockSize);
    long heapCalls = 0;

    auto runGuarded = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.1f * (float) (b % 7), blockSize);

            AllocationGuard guard;
            process (block);
            heapCalls += guard.count();
        }
    };

    processor.armCapture();
    head.tempo = 123.0;
    head.meter = juce::AudioPlayHead::TimeSignature { 6, 8 };
    runGuarded (2);
    setPlaying (true);
    runGuarded (100);
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageReady);

    processor.setValue ("loop", 1.0f);
    processor.audition (rampBuffer (2, 700), rate);
    runGuarded (5);
    ASSERT_TRUE (processor.playing.load());

    processor.setValue ("roll.build", 12.0f);
    runGuarded (1);
    ASSERT_FALSE (processor.playing.load());

    processor.setValue ("loop", 0.0f);
    processor.audition (rampBuffer (1, 1000), rate);
    runGuarded (3);
    ASSERT_FALSE (processor.playing.load());

    processor.armCapture();
    setPlaying (false);
    runGuarded (1);
    setPlaying (true);
    runGuarded (10);
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);
    setPlaying (false);
    runGuarded (1);
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageWaiting);

    head.hasPosition = false;
    runGuarded (1);
    processor.armCapture();
    runGuarded (95);
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageReady);

    EXPECT_EQ (heapCalls, 0);
}

} // namespace
