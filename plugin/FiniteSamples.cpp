/*
 * Scans the buffer sample by sample and writes zero over each NaN or infinity in place; a buffer
 * flagged as cleared is skipped unread.
 */
#include "plugin/FiniteSamples.h"

#include <cmath>

namespace plinket
{

void replaceNonFinite (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                buffer.setSample (channel, i, 0.0f);
    }
}

} // namespace plinket
