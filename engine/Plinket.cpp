/*
 * Returns value-initialised results from the engine's three entry points, whatever the input.
 */
#include "Plinket.h"

namespace plinket
{

Sequence makeSequence (Settings) noexcept
{
    return {};
}

RenderResult render (const RenderRequest&)
{
    return {};
}

std::array<float, peakCount> measure (const juce::AudioBuffer<float>&)
{
    return {};
}

} // namespace plinket
