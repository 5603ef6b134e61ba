#pragma once

#include "FakePlayHead.h"
#include "plugin/Processor.h"

#include <gtest/gtest.h>

/** A processor prepared at 48 kHz for blocks of 512, driven the way the
    framework's wrapper drives it: processBlock under the callback lock, with a
    play head the test controls.
*/
class ProcessorFixture : public testing::Test
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, blockSize);
    }

    void TearDown() override { processor.setPlayHead (nullptr); }

    void process (juce::AudioBuffer<float>& block)
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (block, midi);
    }

    /** One block whose input is `input` on every channel; returns the output. */
    juce::AudioBuffer<float> runBlock (float input = 0.0f, int length = blockSize, int channels = 2)
    {
        juce::AudioBuffer<float> block (channels, length);

        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), input, length);

        process (block);
        return block;
    }

    /** Plays the transport for `samples` samples of silence in whole blocks. */
    void runSamples (int samples, float input = 0.0f)
    {
        for (int done = 0; done < samples; done += blockSize)
            runBlock (input, juce::jmin (blockSize, samples - done));
    }

    void setPlaying (bool isPlaying) { head.isPlaying = isPlaying; }

    FakePlayHead head;
    PlinketProcessor processor;
    juce::MidiBuffer midi;
};

/** A buffer whose sample i on channel c is (i + 1) * step, negated on channel 1. */
inline juce::AudioBuffer<float> rampBuffer (int channels, int length, float step = 0.001f)
{
    juce::AudioBuffer<float> buffer (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, (float) (i + 1) * step * (channel == 1 ? -1.0f : 1.0f));

    return buffer;
}
