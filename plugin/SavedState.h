#pragma once

#include "engine/Plinket.h"

#include <juce_core/juce_core.h>

namespace plinket
{

/** Restoring ignores blocks outside 1 byte .. 64 MiB. */
constexpr int maxStateBytes = 64 * 1024 * 1024;

/** Longer source names are cut to this many bytes when a state is restored:
    no file name is longer, and the name travels in every published state. */
constexpr int maxSourceNameBytes = 255;

/** The source as a WAV file of 32-bit float samples, in the text form that
    juce::MemoryBlock::toBase64Encoding writes. Empty when no WAV could be written.
*/
juce::String encodeSourceWav (const Source& source);

/** Reads a source back from encodeSourceWav's text. Anything unusable (not
    decodable, not laid out as encodeSourceWav writes it, a rate the engine
    does not support, empty or longer than maxSourceSeconds) gives a source without
    samples. A name longer than maxSourceNameBytes is cut to fit.
*/
Source decodeSourceWav (const juce::String& text, const juce::String& name);

} // namespace plinket
