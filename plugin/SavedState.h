#pragma once

#include "engine/Plinket.h"

#include <juce_core/juce_core.h>

namespace plinket
{

/** Restoring ignores blocks outside 1 byte .. 64 MiB. */
constexpr int maxStateBytes = 64 * 1024 * 1024;

/** Restoring accepts embedded sources of at most this many seconds. */
constexpr double maxSourceSeconds = 10.0;

/** False when the XML text inside a state block is not well-formed UTF-8.
    JUCE's XML parser walks past the end of its text on a truncated multi-byte
    sequence, so such a block must never reach it.
*/
bool stateTextIsWellFormed (const void* data, int sizeInBytes);

/** The source as a WAV file of 32-bit float samples, in the text form that
    juce::MemoryBlock::toBase64Encoding writes. Empty when no WAV could be written.
*/
juce::String encodeSourceWav (const Source& source);

/** Reads a source back from encodeSourceWav's text. Anything unusable (not
    decodable, not a WAV, a rate outside 8..384 kHz, empty or longer than ten
    seconds) gives a source without samples.
*/
Source decodeSourceWav (const juce::String& text, const juce::String& name);

} // namespace plinket
