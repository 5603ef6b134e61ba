#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

/** The least any plug-in that mixes a buffer into its output must spend per
    block: one vectorised add per channel of a 512-sample stereo block. The
    reference that the per-block figures of every format are divided by. */
inline void vectorAdd (benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr int channels = 2;

    juce::AudioBuffer<float> source (channels, 48000);
    source.clear();
    juce::AudioBuffer<float> block (channels, blockSize);
    block.clear();
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::add (block.getWritePointer (channel), source.getReadPointer (channel, position), blockSize);

        position = (position + blockSize) % (48000 - blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}
