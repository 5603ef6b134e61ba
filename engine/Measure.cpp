/*
 * Reduces a buffer to a fixed number of bins, each the largest absolute sample over all channels.
 */
#include "Plinket.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plinket
{

std::array<float, peakCount> measure (const juce::AudioBuffer<float>& buffer)
{
    std::array<float, peakCount> peaks {};

    // In 64 bits, since length * bin would overflow an int beyond about seven million samples.
    const auto length = (std::int64_t) buffer.getNumSamples();

    if (length == 0 || buffer.hasBeenCleared())
        return peaks;

    for (std::int64_t bin = 0; bin < peakCount; ++bin)
    {
        // Neighbouring bins share an edge. With 100 samples, bin 0 is empty and stays zero; bin 2
        // covers sample 0.
        const auto first = length * bin / peakCount;
        const auto last = length * (bin + 1) / peakCount;

        if (last <= first)
            continue;

        float peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto range = buffer.findMinMax (channel, (int) first, (int) (last - first));
            peak = std::max (peak, std::max (std::abs (range.getStart()), std::abs (range.getEnd())));
        }

        peaks[(size_t) bin] = peak;
    }

    return peaks;
}

} // namespace plinket
