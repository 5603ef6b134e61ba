/*
 * Pins down plinket::measure, which reduces a buffer of any length to a fixed number of peaks,
 * each the largest magnitude in its bin over the channels. Bin b of 300 runs from n * b / 300 up
 * to but not including n * (b + 1) / 300 in whole numbers, so the tests use lengths just below
 * 300, a multiple of it and far above it.
 */
#include "engine/Plinket.h"

#include <gtest/gtest.h>

namespace
{

TEST (Measure, EmptyAndSilentBuffersGiveZeros)
{
    juce::AudioBuffer<float> empty;
    for (const auto peak : plinket::measure (empty))
        EXPECT_EQ (peak, 0.0f);

    juce::AudioBuffer<float> silent (2, 3000);
    // A new buffer's samples are not initialised, so it has to be cleared to be silent.
    silent.clear();
    for (const auto peak : plinket::measure (silent))
        EXPECT_EQ (peak, 0.0f);
}

TEST (Measure, ShortBufferLeavesEmptyBinsAtZero)
{
    juce::AudioBuffer<float> buffer (1, 299);

    // Each value is different and negative, so a peak tells which sample it came from and that its
    // sign was dropped.
    for (int i = 0; i < 299; ++i)
        buffer.setSample (0, i, -(float) (i + 1) / 1000.0f);

    const auto peaks = plinket::measure (buffer);
    int emptyBins = 0;

    for (int bin = 0; bin < plinket::peakCount; ++bin)
    {
        // Bin 0 runs from 0 to 299 / 300 = 0 and is empty; bin 1 runs from 0 to 598 / 300 = 1 and
        // holds sample 0.
        const auto first = 299 * bin / 300;
        const auto last = 299 * (bin + 1) / 300;

        if (first == last)
        {
            EXPECT_EQ (peaks[(size_t) bin], 0.0f) << bin;
            ++emptyBins;
        }
        else
        {
            ASSERT_EQ (last - first, 1);
            EXPECT_EQ (peaks[(size_t) bin], (float) (first + 1) / 1000.0f) << bin;
        }
    }

    EXPECT_EQ (emptyBins, 1);
}

TEST (Measure, BinTakesTheLoudestChannelAndSign)
{
    juce::AudioBuffer<float> buffer (2, 3000);
    buffer.clear();

    // Bins are 10 samples long here.
    buffer.setSample (0, 15, -0.8f);
    buffer.setSample (1, 17, 0.5f);
    buffer.setSample (1, 2999, 0.25f);
    buffer.setSample (0, 2990, -0.125f);

    const auto peaks = plinket::measure (buffer);

    EXPECT_EQ (peaks[0], 0.0f);
    EXPECT_EQ (peaks[1], 0.8f);
    EXPECT_EQ (peaks[2], 0.0f);
    EXPECT_EQ (peaks[299], 0.25f);
}

TEST (Measure, LongBufferCoversEverySample)
{
    // 1,000,003 samples: bins of uneven length; a spike at the very end lands in the last bin.
    juce::AudioBuffer<float> buffer (1, 1000003);
    buffer.clear();
    // 1000003 / 300 leaves a remainder of 103, so bins of a fixed 3333 samples would miss this
    // one.
    buffer.setSample (0, 1000002, 0.5f);
    buffer.setSample (0, 0, 0.25f);

    const auto peaks = plinket::measure (buffer);
    EXPECT_EQ (peaks[0], 0.25f);
    EXPECT_EQ (peaks[299], 0.5f);
    EXPECT_EQ (peaks[150], 0.0f);
}

} // namespace
