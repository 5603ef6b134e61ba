#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace plinket
{

/** Replaces NaN and infinite samples by silence. A buffer holding them would
    reach the host's output through audition and poison every later render.
*/
void replaceNonFinite (juce::AudioBuffer<float>& buffer);

} // namespace plinket
