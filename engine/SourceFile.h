#pragma once

#include "Plinket.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace plinket
{

/** A source read from an audio file, or the reason it could not be. */
struct LoadedSource
{
    Source source;
    juce::String error;
};

/** Reads a WAV, AIFF or FLAC file of 20 ms to 10 seconds at 8 to 384 kHz as a mono
    or stereo source (the first two channels of a wider file). Never throws: every
    failure comes back as one of three user-facing texts in `error`. Safe on any thread.
*/
LoadedSource loadSourceFile (const juce::File& file);

} // namespace plinket
